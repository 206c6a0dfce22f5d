#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <apptestsupport.h>
#include <backendtestenvironment.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <recordingdialogpresenter.h>
#include <workspace/panes/documentlauncher.h>
#include <workspace/panes/versionpaneprompts.h>
#include <workspace/state/workscreenstate.h>

namespace qv::backend {
class DocumentStore;
}

/// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

/// The workspace without its frame: a window for the dialogs, and the ways to other screens
/// recorded. The guest screen answers from a script after running a hook.
class RecordingWorkspaceHost : public WorkspaceHost
{
public:
    RecordingWorkspaceHost();
    ~RecordingWorkspaceHost() override;

    QWidget *dialogContext() const override { return m_window.get(); }
    bool isShown() const override { return shown; }
    void showShortMessage(const QString &text) override { messages.append(text); }
    QCoro::Task<> openAccountScreen(std::shared_ptr<QVUser> user, QString appDirectory) override;
    QCoro::Task<> openSummaryScreen(QVCase qvCase, QString userId, QString appDirectory) override;
    QCoro::Task<std::optional<bool>> openCreateGuestScreen(QString email) override;
    void pushScreen(std::unique_ptr<QWidget> screen) override;
    void replaceWithLoginScreen() override {}
    QCoro::Task<std::optional<QString>> pickFolder() override;
    std::function<void(int)> processExit() override
    {
        return [](int) {
        };
    }

    bool shown = true;
    QStringList messages;
    QStringList guestScreens;
    std::optional<bool> guestAnswer;
    std::function<void(const QString &email)> guestHook;
    std::vector<std::unique_ptr<QWidget>> pushed;

private:
    std::unique_ptr<QWidget> m_window;
};

/// Files for the version pane's dialog, from the test.
class ScriptedVersionPrompts : public VersionPanePrompts
{
public:
    QList<PickedFile> answer;
    QStringList titles;

    QCoro::Task<QList<PickedFile>> pickFiles(QString title) override;
};

/// Records the files handed to the system, which opens them unless told it has no application.
class RecordingLauncher : public DocumentLauncher
{
public:
    QStringList opened;
    bool canOpen = true;
    bool open(const QString &path) override
    {
        opened.append(path);
        return canOpen;
    }
};

/// A pane test: the widget application with the English texts and fonts, the embedded
/// backend behind the real channels with records written straight into its store, a
/// recording dialog layer, and the workspace state of a signed-in user on a recording host.
class PanesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        return qv::test::BackendTestEnvironment::await(std::move(task), 20000);
    }
    template<typename Pred>
    static bool spinUntil(Pred pred)
    {
        return qv::test::BackendTestEnvironment::spinUntil(pred, 10000);
    }

    /// 2026-03-01 10:00 local time plus minutes.
    static qv::Timestamp at(int minutes);

    QVUser putUser(const QString &id, const QString &firstName, const QString &lastName,
                   const QString &email = {});
    QVCase putCase(const QString &id, const QStringList &participants,
                   const QString &lastVersion = QStringLiteral("-"));
    QVVersion putVersion(const QString &id, const QString &caseId, bool draft,
                         const QStringList &participants, int minutes,
                         const QString &author = QStringLiteral("Ann Author"),
                         const QString &note = {});
    QVVersionUser putVersionUser(const QString &id, const QString &versionId, const QString &userId,
                                 qint64 status, bool read, bool sender = false, int minutes = 0);
    QVVersionDocument putDocument(const QString &id, const QString &versionId, qint64 status,
                                  const QString &name = QStringLiteral("report"),
                                  const QString &extension = QStringLiteral("pdf"),
                                  qint64 size = 100);
    qv::ValueMap stored(const QString &path) const;
    bool exists(const QString &path) const;
    /// The documents of collection whose field equals value.
    QList<qv::ValueMap> where(const QString &collection, const QString &field,
                              const qv::Value &value) const;

    /// A new workspace state for the user record, on its own host, with the test's cache.
    std::unique_ptr<WorkScreenState> makeState(const QVUser &user, RecordingWorkspaceHost *host);
    /// The state's next frame: the live queries restart with its selection.
    static void redraw(WorkScreenState &state);
    /// Selects the case as a tap on its row does, and redraws.
    static void selectCase(WorkScreenState &state, const QVCase &qvCase);
    /// Selects the version of row index as a tap does (without marking), and redraws.
    static void selectVersion(WorkScreenState &state, int index, const QVVersion &version);

    QString appDirectory() const;
    QString scratch(const QString &name) const { return m_env->scratchPath(name); }
    /// Writes a file for the file dialog to hand over.
    PickedFile scratchFile(const QString &name, const QByteArray &content) const;

    std::unique_ptr<qv::test::BackendTestEnvironment> m_env;
    std::shared_ptr<qv::backend::DocumentStore> m_store;
    std::unique_ptr<RecordingDialogPresenter> m_dialogs;
    RecordingWorkspaceHost m_host;
    QVUser m_ann;
    QVUser m_bob;
    std::unique_ptr<WorkScreenState> m_state;
};
