#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <apptestsupport.h>
#include <backendtestenvironment.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversionuser.h>
#include <deque>
#include <dialogs/trayiconservice.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <recordingdialogpresenter.h>
#include <value/timestamp.h>
#include <workspace/state/workscreenstate.h>
#include <workspace/state/workspacehost.h>

namespace qv::backend {
class DocumentStore;
}

/// Prints texts readably in failure messages.
void PrintTo(const QString &text, std::ostream *out);

/// A workspace without a window: records where the logic wants to go, answers the folder
/// picker from a script and records the exit codes instead of ending the process.
class RecordingWorkspaceHost : public WorkspaceHost
{
public:
    QWidget *dialogContext() const override { return const_cast<QWidget *>(&context); }
    bool isShown() const override { return shown; }
    void showShortMessage(const QString &text) override { messages.append(text); }
    QCoro::Task<> openAccountScreen(std::shared_ptr<QVUser> user, QString appDirectory) override;
    QCoro::Task<> openSummaryScreen(QVCase qvCase, QString userId, QString appDirectory) override;
    QCoro::Task<std::optional<bool>> openCreateGuestScreen(QString email) override;
    void pushScreen(std::unique_ptr<QWidget> screen) override;
    void replaceWithLoginScreen() override { navigation.append(QStringLiteral("login")); }
    QCoro::Task<std::optional<QString>> pickFolder() override;
    std::function<void(int)> processExit() override
    {
        return [this](int code) {
            exitCodes.append(code);
        };
    }

    QWidget context;
    bool shown = true;
    QStringList messages;
    /// "account:<userId>:<appDirectory>", "summary:<caseId>:<userId>", "login", ...
    QStringList navigation;
    /// Answers of the folder picker in order; without one it is cancelled.
    std::deque<std::optional<QString>> folders;
    int folderRequests = 0;
    /// The workspace goes away (isShown() turns false) while the folder picker is open.
    bool leaveWhilePicking = false;
    QList<int> exitCodes;
    /// Run by openAccountScreen on the page's user object, as the page would edit it.
    std::function<void(QVUser &)> accountEdit;
};

/// Records the icons the tray is asked to show.
class RecordingTray : public TrayIconService
{
public:
    void setIcon(const QString &assetName) override { icons.append(assetName); }
    QStringList icons;
};

/// A workspace test: the widget application (offscreen), the embedded backend in a temporary
/// folder behind the real channels, records written straight into its store, a recording
/// dialog layer and tray, and a pinned clock that the test moves.
class WorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        return qv::test::BackendTestEnvironment::await(std::move(task), 20000);
    }
    static void await(QCoro::Task<> task);
    template<typename Pred>
    static bool spinUntil(Pred pred)
    {
        return qv::test::BackendTestEnvironment::spinUntil(pred, 10000);
    }
    /// Lets pending events, frames and backend answers run for a moment.
    static void settle(int milliseconds = 150);

    /// 5 March 2024, 14:07:09 local time, plus minutes.
    static qv::Timestamp at(int minutes);
    qv::Timestamp now() const { return m_now; }
    void setNow(qv::Timestamp now) { m_now = now; }

    void putRaw(const QString &path, const qv::ValueMap &data);
    QVUser putUser(const QString &id, const QString &firstName, const QString &lastName,
                   const std::function<void(QVUser &)> &adjust = {});
    QVCase putCase(const QString &id, const QString &name, const QStringList &participants,
                   int updatedMinutes = 0, const std::function<void(QVCase &)> &adjust = {});
    QVVersionUser putVersionUser(const QString &id, const QString &caseId, const QString &versionId,
                                 const QString &userId, bool read);
    std::optional<qv::ValueMap> stored(const QString &path) const;

    /// A state for user id, attached to the recording host.
    std::unique_ptr<WorkScreenState> makeState(const QString &uid);
    /// A state whose record is already the stored user's (as after the start-up) and whose
    /// first frame with its queries has run.
    std::unique_ptr<WorkScreenState> signedInState(const QVUser &user);

    std::unique_ptr<qv::test::BackendTestEnvironment> m_env;
    std::shared_ptr<qv::backend::DocumentStore> m_store;
    std::unique_ptr<RecordingDialogPresenter> m_dialogs;
    RecordingTray m_tray;
    std::unique_ptr<RecordingWorkspaceHost> m_host;
    qv::Timestamp m_now;
};
