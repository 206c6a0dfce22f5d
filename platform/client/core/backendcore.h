#pragma once

#include <QCoroTask>
#include <deployment/backendclientoptions.h>

namespace qv::client {

using BackendClientOptions = deployment::BackendClientOptions;

/// The backend's default app, as the module initialises it once at start.
class BackendCore
{
public:
    /// Initialises the default app with the seven options (plugin "quorvel/core"). Calling it
    /// again is harmless. Throws BackendError ("core", ...) when the native side refuses, for
    /// example when the options name another project than the deployment, and "unavailable"
    /// when no backend answers.
    static QCoro::Task<void> initializeApp(BackendClientOptions options);
};

} // namespace qv::client
