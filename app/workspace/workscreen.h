#pragma once

#include <QPointer>
#include <QWidget>
#include <client/auth/authuser.h>
#include <memory>
#include <workspace/state/workspacehost.h>

class CasePane;
class Navigator;
class QFrame;
class WorkScreenState;
class WorkspaceAppBar;
class WorkspaceHeader;
class WorkspaceNavigationBar;

/// The main screen after a sign-in: the app bar, the header row, the upper box with the case
/// and version lists, the lower box with the document and recipient lists, and the navigation
/// bar. A thin widget over WorkScreenState: every control forwards to WorkspaceActions or the
/// panes, and the widgets refresh from the state on each rebuild.
///
/// The start-up runs once after the first frame. The screen is the state's host: it shows the
/// dialogs over itself and reaches the other screens through the navigator.
class WorkScreen : public QWidget, public WorkspaceHost
{
    Q_OBJECT

public:
    /// navigator must outlive the screen.
    WorkScreen(Navigator &navigator, qv::client::AuthUser user, QWidget *parent = nullptr);
    ~WorkScreen() override;

    /// Makes the sign-in screen open this screen after a verified sign-in.
    static void install();
    static QString screenName() { return QStringLiteral("WorkScreen"); }
    /// Where a pane starts inside its box (the box's border and margin), and the width of the
    /// divider between the two panes of a box; the header lines its titles up with them.
    static constexpr int boxInset = 2;
    static constexpr int dividerWidth = 1;

    WorkScreenState &state() const { return *m_state; }
    WorkspaceAppBar *appBar() const { return m_appBar; }
    WorkspaceHeader *header() const { return m_header; }
    WorkspaceNavigationBar *navigationBar() const { return m_navigation; }
    CasePane *casePane() const { return m_casePane; }
    QFrame *upperBox() const { return m_upper; }
    QFrame *lowerBox() const { return m_lower; }
    /// Replaces the process exit (tests).
    void setExitFunction(std::function<void(int)> exit) { m_exit = std::move(exit); }

    // WorkspaceHost
    QWidget *dialogContext() const override;
    bool isShown() const override;
    void showShortMessage(const QString &text) override;
    QCoro::Task<> openAccountScreen(std::shared_ptr<QVUser> user, QString appDirectory) override;
    QCoro::Task<> openSummaryScreen(QVCase qvCase, QString userId, QString appDirectory) override;
    QCoro::Task<std::optional<bool>> openCreateGuestScreen(QString email) override;
    void pushScreen(std::unique_ptr<QWidget> screen) override;
    void replaceWithLoginScreen() override;
    QCoro::Task<std::optional<QString>> pickFolder() override;
    std::function<void(int)> processExit() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFrame *makeBox(QWidget *left, QWidget *right);
    void refresh();
    void applyHeights();

    Navigator &m_navigator;
    std::unique_ptr<WorkScreenState> m_state;
    WorkspaceAppBar *m_appBar;
    WorkspaceHeader *m_header;
    CasePane *m_casePane;
    QFrame *m_upper;
    QFrame *m_lower;
    WorkspaceNavigationBar *m_navigation;
    std::function<void(int)> m_exit;
};
