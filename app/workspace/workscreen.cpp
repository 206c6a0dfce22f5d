/*
 * Builds the workspace page and connects it to a WorkScreenState it owns. The page also serves as
 * that state's host for navigation, dialogs, folder picking and ending the process. The
 * constructor attaches the state, lays out the app bar, the header, two bordered boxes of panes
 * and the navigation bar, then routes each bar signal to WorkspaceActions, spawning the
 * asynchronous actions under ErrorBoundary. The state's rebuilt signal drives refresh, which also
 * re-applies the box heights. Resizes and language changes ask the state to redraw, and the
 * destructor detaches the state.
 */
#include "workscreen.h"

#include "toggleswitch.h"
#include "workspaceactions.h"
#include "workspaceappbar.h"
#include "workspaceheader.h"
#include "workspacenavigationbar.h"
#include "workspacestartup.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <accounts/accountscreen.h>
#include <accounts/accountsmodule.h>
#include <accounts/createguestscreen.h>
#include <accounts/loginscreen.h>
#include <cstdio>
#include <cstdlib>
#include <dialogs/dialogsession.h>
#include <dialogs/shortmessage.h>
#include <localisation/localisation.h>
#include <shell/errorboundary.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>
#include <widgets/navigator.h>
#include <workspace/caselist/casepane.h>
#include <workspace/state/workscreenstate.h>
#include <workspace/state/workspacelog.h>
#include <workspace/summary/summaryscreen.h>

#ifdef QUORVEL_WORKSPACE_PANES
#include <workspace/panes/documentpane.h>
#include <workspace/panes/recipientpane.h>
#include <workspace/panes/versionpane.h>
#endif

namespace {

#ifndef QUORVEL_WORKSPACE_PANES
// Builds without the real panes get empty labels that carry each pane's object name in the same
// place in the layout.
QWidget *placeholderPane(const QString &name, QWidget *parent)
{
    auto *pane = new QLabel(parent);
    pane->setObjectName(name);
    return pane;
}
#endif

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedWidth(WorkScreen::dividerWidth);
    line->setStyleSheet(QStringLiteral("background: #5610D4;"));
    return line;
}

} // namespace

WorkScreen::WorkScreen(Navigator &navigator, qv::client::AuthUser user, QWidget *parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_state(std::make_unique<WorkScreenState>(std::move(user)))
{
    setObjectName(screenName());
    // The state is attached before any child is built from it; the destructor pairs this with
    // detach.
    m_state->attach(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_appBar = new WorkspaceAppBar(*m_state, this);
    layout->addWidget(m_appBar);
    m_header = new WorkspaceHeader(*m_state, this);
    layout->addWidget(m_header);

    m_casePane = new CasePane(*m_state, this);
#ifdef QUORVEL_WORKSPACE_PANES
    QWidget *versions = new VersionPane(*m_state, this);
    QWidget *documents = new DocumentPane(*m_state, this);
    QWidget *recipients = new RecipientPane(*m_state, this);
#else
    QWidget *versions = placeholderPane(QStringLiteral("versionPane"), this);
    QWidget *documents = placeholderPane(QStringLiteral("documentPane"), this);
    QWidget *recipients = placeholderPane(QStringLiteral("recipientPane"), this);
#endif
    m_upper = makeBox(m_casePane, versions);
    layout->addWidget(m_upper);
    layout->addSpacing(5);
    m_lower = makeBox(documents, recipients);
    layout->addWidget(m_lower);
    layout->addStretch(1);
    m_navigation = new WorkspaceNavigationBar(*m_state, this);
    layout->addWidget(m_navigation);

    // The lambdas capture the raw pointer of the owned state rather than this, and connectGuarded
    // gives each connection this as its context.
    WorkScreenState *state = m_state.get();
    connectGuarded(m_appBar, &WorkspaceAppBar::searchSubmitted, this, [state] {
        // Asynchronous actions run under ErrorBoundary::spawn together with the action's name;
        // synchronous ones are called directly.
        ErrorBoundary::spawn(WorkspaceActions::handleSearch(state), QStringLiteral("handleSearch"));
    });
    connectGuarded(m_appBar, &WorkspaceAppBar::signOutClicked, this,
                   [state] { WorkspaceActions::signOut(*state); });
    connectGuarded(m_header, &WorkspaceHeader::newCaseClicked, this, [state] {
        ErrorBoundary::spawn(WorkspaceActions::newCase(state), QStringLiteral("newCase"));
    });
    connectGuarded(m_navigation, &WorkspaceNavigationBar::profileClicked, this, [state] {
        ErrorBoundary::spawn(WorkspaceActions::openProfile(state), QStringLiteral("openProfile"));
    });
    connectGuarded(m_navigation, &WorkspaceNavigationBar::filterToggled, this,
                   [state](bool open) { WorkspaceActions::setShowOpenCases(*state, open); });
    connectGuarded(m_navigation, &WorkspaceNavigationBar::inboxClicked, this,
                   [state] { WorkspaceActions::toggleInbox(*state); });
    connectGuarded(m_navigation, &WorkspaceNavigationBar::destinationSelected, this,
                   [state](int index) { WorkspaceActions::selectNavigation(*state, index); });
    connectGuarded(state, &WorkScreenState::rebuilt, this, [this] { refresh(); });
    connectGuarded(&Localisation::instance(), &Localisation::languageChanged, this,
                   [state] { state->requestRedraw(); });

    // One redraw is requested at construction so the bars are filled before any change arrives;
    // the startup work is scheduled after it.
    state->requestRedraw();
    WorkspaceStartup::schedule(*state);
}

WorkScreen::~WorkScreen()
{
    // Detaches while the state still exists, because m_state itself is released only after this
    // body.
    m_state->detach();
}

void WorkScreen::install()
{
    // The accounts module builds the workspace through this factory, so install must run before
    // the module needs one.
    AccountsModule::setWorkScreenFactory([](Navigator &navigator, qv::client::AuthUser user) {
        return std::unique_ptr<QWidget>(std::make_unique<WorkScreen>(navigator, std::move(user)));
    });
}

QFrame *WorkScreen::makeBox(QWidget *left, QWidget *right)
{
    auto *box = new QFrame(this);
    box->setFrameShape(QFrame::Box);
    box->setStyleSheet(QStringLiteral("QFrame#workspaceBox { border: 1px solid #9578E0; }"));
    box->setObjectName(QStringLiteral("workspaceBox"));
    auto *layout = new QHBoxLayout(box);
    // One pixel of border and one of margin: boxInset.
    layout->setContentsMargins(boxInset - 1, 1, boxInset - 1, 1);
    layout->setSpacing(0);
    // Both panes take stretch 1, so they split equally the width left over by the divider.
    layout->addWidget(left, 1);
    layout->addWidget(divider(box));
    layout->addWidget(right, 1);
    return box;
}

void WorkScreen::refresh()
{
    m_appBar->refresh();
    m_header->refresh();
    m_navigation->refresh();
    applyHeights();
}

void WorkScreen::applyHeights()
{
    // For a height of 800, half is 400: the upper box gets 380 and the lower gets 294 minus
    // WorkspaceAppBar::barHeight. qMax keeps a small window from giving a negative height.
    const int half = height() / 2;
    m_upper->setFixedHeight(qMax(0, half - 20));
    m_lower->setFixedHeight(qMax(0, half - WorkspaceAppBar::barHeight - 56 - 50));
}

void WorkScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Heights are applied at once, and then a redraw is requested so the bars follow the new size.
    applyHeights();
    m_state->requestRedraw();
}

void WorkScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), BrandColours::lavender());
}

QWidget *WorkScreen::dialogContext() const
{
    // The host interface asks for a mutable widget from a const method, and the page itself
    // becomes the parent of the dialogs.
    return const_cast<WorkScreen *>(this);
}

bool WorkScreen::isShown() const
{
    // The page counts as shown while the navigator still contains it.
    return m_navigator.contains(this);
}

void WorkScreen::showShortMessage(const QString &text)
{
    ShortMessage::show(this, text);
}

QCoro::Task<> WorkScreen::openAccountScreen(std::shared_ptr<QVUser> user, QString appDirectory)
{
    co_await AccountScreen::open(m_navigator, std::move(user), std::move(appDirectory));
}

QCoro::Task<> WorkScreen::openSummaryScreen(QVCase qvCase, QString userId, QString appDirectory)
{
    auto screen = std::make_unique<SummaryScreen>(std::move(qvCase), std::move(userId),
                                                  std::move(appDirectory));
    // The navigator takes ownership of the page, so a QPointer tracks whether the page still
    // exists.
    QPointer<SummaryScreen> shown = screen.get();
    Navigator &navigator = m_navigator;
    // The page itself is the connection's context, so the lambda goes away with it. navigator is
    // captured by reference and must outlive the page.
    connectGuarded(shown.data(), &SummaryScreen::closeRequested, shown.data(), [&navigator, shown] {
        if (shown)
            navigator.pop(shown);
    });
    m_navigator.push(std::move(screen));
    // The task finishes only when the page is destroyed; if the page is already gone, it finishes
    // at once.
    if (shown)
        co_await qCoro(shown.data(), &QObject::destroyed);
}

QCoro::Task<std::optional<bool>> WorkScreen::openCreateGuestScreen(QString email)
{
    co_return co_await CreateGuestScreen::open(m_navigator, std::move(email));
}

void WorkScreen::pushScreen(std::unique_ptr<QWidget> screen)
{
    m_navigator.push(std::move(screen));
}

void WorkScreen::replaceWithLoginScreen()
{
    // Pages pushed above the workspace belong to the session that ends here; one left in the
    // stack would come back after the next sign-in with the old session's records.
    m_navigator.replaceAll(std::make_unique<LoginScreen>(m_navigator));
}

QCoro::Task<std::optional<QString>> WorkScreen::pickFolder()
{
    // WA_DeleteOnClose makes the dialog delete itself once closed, so the QPointer tells whether
    // it still exists after the await.
    QPointer<QFileDialog> dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowTitle(QString());
    // The picker goes with the workspace: its going counts as a cancelled choice.
    const auto watch = std::make_unique<DialogWatch>(dialog.data());
    dialog->open();
    const int result = co_await qCoro(watch.get(), &DialogWatch::settled);
    // A rejected dialog, a deleted one and an empty selection all count as no folder.
    if (result != QDialog::Accepted || !dialog || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

std::function<void(int)> WorkScreen::processExit()
{
    // A preset m_exit replaces the default exit.
    if (m_exit)
        return m_exit;
    return [](int code) {
        qCInfo(lcWorkspace) << "ending the process with code" << code;
        // std::_Exit skips destructors, atexit handlers and the flushing of streams, so the C
        // streams are flushed first.
        std::fflush(nullptr);
        std::_Exit(code);
    };
}
