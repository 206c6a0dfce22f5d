#pragma once

#include <QWidget>
#include <functional>

struct StartupProblem;

/// What the person sees in place of the application when the start stopped: that quorvel
/// cannot start, the file at fault (selectable, to be found or sent on), what was wrong, that
/// the file was left as it was and what to do, and a Quit button. It stays until Quit.
///
/// The texts are English: the translations may be what failed to load.
class StartupFailureScreen : public QWidget
{
    Q_OBJECT

public:
    /// quit: what Quit does (closing the main window ends the process).
    StartupFailureScreen(const StartupProblem &problem, std::function<void()> quit,
                         QWidget *parent = nullptr);
};
