#pragma once

#include "caselistfilter.h"
#include "livequery.h"
#include "workspacehost.h"
#include "workspaceselection.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <client/auth/authuser.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <functional>
#include <optional>
#include <value/timestamp.h>

class DBServices;
class QWidget;

/// Everything the workspace's panes share, and its redraw cycle.
///
/// The fields are plain and public: the panes read and write them directly, and ask for a
/// redraw (setState() or requestRedraw()) when what they changed must be shown. Redraw
/// requests are gathered and served once by the next frame, from the event loop: the frame
/// re-creates the four live queries with the state of that moment (each replacing its
/// predecessor) and emits rebuilt(), on which every widget of the workspace refreshes; then the
/// callbacks registered for after the frame run.
///
/// The state is owned by its WorkScreen (or a test) and lives as long as the workspace is
/// shown. Operations that outlive a frame must check shown() before they touch the screen.
class WorkScreenState : public QObject
{
    Q_OBJECT

public:
    /// How long a sign-in lasts: 24 hours, in microseconds.
    static constexpr qint64 sessionLifetimeMicros = 86'400'000'000;

    /// The state of the workspace of user, created now (the clock's now is loginTime).
    explicit WorkScreenState(qv::client::AuthUser user, QObject *parent = nullptr);
    ~WorkScreenState() override;

    /// The record that stands until the start-up has read the real one, created at now.
    static QVUser placeholderRecord(qv::Timestamp now);
    /// The id of the placeholder record.
    static QString placeholderUserId() { return QStringLiteral("placeholderID"); }

    // The fields, with their values when the state is created.

    /// The signed-in user of the authentication client; only its uid is used.
    qv::client::AuthUser user;
    /// Every service call of the workspace goes through it.
    DBServices *services;
    /// The signed-in user's record (the placeholder until the start-up has read it).
    QVUser userRecord;
    /// The case last tapped or right-clicked in the case list.
    QVCase currentCase;
    /// The version last tapped or right-clicked in the version list.
    QVVersion currentVersion;
    WorkspaceSelection selection;
    /// The user's documents folder, root of the local document cache; "-" until known.
    QString appDirectory = QStringLiteral("-");
    QStringList startupUnreadCaseIds;
    /// The navigation bar's selected destination.
    int navigationIndex = 0;
    CaseListFilter filter;
    /// Set by a case or version row while it is built: whether that row is unread.
    bool rowUnread = false;
    /// A search runs; the search field shows an activity indicator.
    bool searching = false;
    /// The moment the state was created: the user's lastLogin and the start of the session.
    qv::Timestamp loginTime;
    /// The number on the inbox badge.
    int unreadCount = 0;
    /// versionId -> a send of that version runs.
    QHash<QString, bool> uploadingVersions;
    /// versionDocumentId -> that document is being downloaded, opened or converted.
    QHash<QString, bool> downloadingDocuments;
    /// One entry per unread version-user record of the user (a case may occur several times).
    QStringList unreadCaseIds;
    /// The text of the search field.
    QString searchText;
    /// The cases of the last search; when not empty they replace the live case list.
    QList<QVCase> searchResults;
    /// Users of the selected case's versions (filled by the version pane).
    QList<QVUser> knownUsers;
    /// The versions of the selected case (filled by the comparison launcher).
    QList<QVVersion> caseVersions;
    /// Version-user records of the listed versions (filled by the version pane).
    QList<QVVersionUser> versionUsers;
    /// Document records of the listed versions (filled by the version pane).
    QList<QVVersionDocument> versionDocuments;

    // The screen.

    /// host is not owned; detach() before it goes.
    void attach(WorkspaceHost *host) { m_host = host; }
    void detach() { m_host = nullptr; }
    /// Whether the workspace is still shown (attached and in the stack).
    bool shown() const { return m_host && m_host->isShown(); }
    /// The host while the workspace is shown, else nullptr.
    WorkspaceHost *host() const { return shown() ? m_host : nullptr; }
    /// The widget the dialogs lie over, or nullptr when the workspace is gone.
    QWidget *context() const;

    // Busy marks.

    bool isDownLoading(const QString &versionDocumentId) const;
    /// Stores busy under versionDocumentId and redraws the workspace.
    void setDownLoadingState(const QString &versionDocumentId, bool busy);
    bool isUpLoading(const QString &versionId) const;
    /// Stores busy under versionId and redraws the workspace.
    void setUpLoadingState(const QString &versionId, bool busy);

    /// The user's documents folder from the standard locations; nothing when there is none.
    static QCoro::Task<std::optional<QString>> fetchAppDirectory();

    // Redraws and frames.

    /// Runs change (if any), then asks for a redraw.
    void setState(const std::function<void()> &change = {});
    /// Asks for a rebuild of the whole workspace at the next frame.
    void requestRedraw();
    /// Runs callback once after the next frame (which it schedules, without a rebuild of its
    /// own). Callbacks registered while the callbacks run wait for the frame after.
    void addPostFrameCallback(std::function<void()> callback);
    /// Completes after the next frame.
    QCoro::Task<> nextFrame();
    /// How many rebuilds have been served.
    quint64 rebuildCount() const { return m_rebuilds; }
    /// Whether a frame is scheduled.
    bool framePending() const { return m_framePending; }

    // The four live queries; the frame restarts them.

    LiveQuery &caseQuery() { return m_cases; }
    LiveQuery &versionQuery() { return m_versions; }
    LiveQuery &documentQuery() { return m_documents; }
    LiveQuery &recipientQuery() { return m_recipients; }

    /// Whether the sign-in has lasted longer than the session lifetime at the clock's now.
    bool sessionExpired() const;
    /// The user's display name: first name, a blank and last name.
    QString displayName() const;
    /// Ends the sign-in: the authentication client signs out (not awaited; a failure is only
    /// logged) and after the next frame the sign-in screen replaces the workspace. Only the
    /// first call does anything.
    void endSignIn();
    /// Whether endSignIn() has been called.
    bool signInEnding() const { return m_ending; }

signals:
    /// A frame rebuilt the workspace; every widget refreshes from the state.
    void rebuilt();
    /// A frame ended (after its post-frame callbacks).
    void frameDone();

private:
    void scheduleFrame();
    void frame();
    void restartQueries();

    WorkspaceHost *m_host = nullptr;
    LiveQuery m_cases;
    LiveQuery m_versions;
    LiveQuery m_documents;
    LiveQuery m_recipients;
    QList<std::function<void()>> m_postFrame;
    bool m_framePending = false;
    bool m_rebuildNeeded = false;
    quint64 m_rebuilds = 0;
    bool m_ending = false;
};
