#pragma once

#include <QCoroTask>

class StartupEnvironment;

/// The module's entry routine: binds the toolkit, keeps the window hidden, loads the
/// translations, connects the backend, installs the error handlers, prepares the window and
/// starts the application root with its tray listener, in that order.
///
/// Each awaited step finishes before the next begins; a failure of one (localisation, backend,
/// window manager) shows the person why the start stopped (the file at fault, when a damaged or
/// unreadable file is the cause) in place of the root, and ends the routine with that error; no
/// later step runs. Either way the window-ready action is registered and not waited for: when the
/// next frame is drawn it sets the minimum size and the size to 0.9 times the window's logical
/// size, centres and shows it, so the window first appears with its content at that size.
class StartupSequence
{
public:
    static QCoro::Task<> run(StartupEnvironment &environment);
};
