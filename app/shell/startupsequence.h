#pragma once

#include <QCoroTask>

class StartupEnvironment;

/// The module's entry routine: binds the toolkit, loads the translations, connects the
/// backend, installs the error handlers, prepares the window and starts the application root
/// with its tray listener, in that order.
///
/// Each awaited step finishes before the next begins; a failure of one (localisation, backend,
/// window manager) ends the routine with that error and no later step runs. The window-ready
/// action is registered and not waited for: when the first frame is drawn it sets the
/// minimum size and the size to 0.9 times the window's logical size, centres and shows it.
class StartupSequence
{
public:
    static QCoro::Task<> run(StartupEnvironment &environment);
};
