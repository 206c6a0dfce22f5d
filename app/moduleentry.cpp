#include "moduleentry.h"

#include "errorboundary.h"
#include "moduleenvironment.h"
#include "startupsequence.h"

#include <client/core/clientbinding.h>

void quorvel_module_main(QWidget *rootView, qv::engine::BinaryMessenger *messenger)
{
    // The environment lives as long as the process: the root view, the tray listener and the
    // window services are in use until it ends.
    static std::unique_ptr<ModuleEnvironment> environment;
    qv::client::ClientBinding::setMessenger(messenger);
    environment = std::make_unique<ModuleEnvironment>(rootView);
    ErrorBoundary::spawn(StartupSequence::run(*environment), QStringLiteral("main"));
}
