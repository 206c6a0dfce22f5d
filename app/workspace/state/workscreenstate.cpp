/*
 * Holds the workspace's shared state and runs its frame cycle on the event loop. requestRedraw()
 * and addPostFrameCallback() only mark work and schedule one frame; frame() then restarts the four
 * live queries when a rebuild was asked for, emits rebuilt(), runs the post-frame callbacks and
 * emits frameDone(). nextFrame() and endSignIn() build on this cycle, and the queries read
 * userRecord, filter and selection as they stand when the frame runs.
 */
#include "workscreenstate.h"

#include "workspacelog.h"

#include <QCoroSignal>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <client/auth/auth.h>
#include <client/core/backenderror.h>
#include <client/database/firestore.h>
#include <db_services/clock/clock.h>
#include <db_services/dbservices.h>
#include <shell/errorboundary.h>

WorkScreenState::WorkScreenState(qv::client::AuthUser authUser, QObject *parent)
    : QObject(parent)
    , user(std::move(authUser))
    , services(&DBServices::instance())
    , loginTime(Clock::now())
    , m_cases(QStringLiteral("cases"), this)
    , m_versions(QStringLiteral("versions"), this)
    , m_documents(QStringLiteral("versiondocuments"), this)
    , m_recipients(QStringLiteral("versionusers"), this)
{
    // The placeholder stands until the start-up has read the real record, so the first queries are
    // keyed to the placeholder id.
    userRecord = placeholderRecord(loginTime);
}

WorkScreenState::~WorkScreenState() = default;

QVUser WorkScreenState::placeholderRecord(qv::Timestamp now)
{
    QVUser record;
    record.userId = placeholderUserId();
    record.created = now;
    record.lastLogin = now;
    record.firstName = QStringLiteral("First");
    record.lastName = QStringLiteral("Last");
    record.country = QStringLiteral("-");
    record.email = QStringLiteral("placeholder@invalid.example");
    record.company = QStringLiteral("Placeholder Company");
    record.telephone = QStringLiteral("1234567890");
    record.paymentStatus = 1;
    record.guest = false;
    record.language = QStringLiteral("en");
    return record;
}

QWidget *WorkScreenState::context() const
{
    return m_host ? m_host->dialogContext() : nullptr;
}

bool WorkScreenState::isDownLoading(const QString &versionDocumentId) const
{
    // An id never stored reads as not busy.
    return downloadingDocuments.value(versionDocumentId, false);
}

void WorkScreenState::setDownLoadingState(const QString &versionDocumentId, bool busy)
{
    setState([&] { downloadingDocuments.insert(versionDocumentId, busy); });
}

bool WorkScreenState::isUpLoading(const QString &versionId) const
{
    return uploadingVersions.value(versionId, false);
}

void WorkScreenState::setUpLoadingState(const QString &versionId, bool busy)
{
    setState([&] { uploadingVersions.insert(versionId, busy); });
}

QCoro::Task<std::optional<QString>> WorkScreenState::fetchAppDirectory()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        co_return std::nullopt;
    co_return folder;
}

void WorkScreenState::setState(const std::function<void()> &change)
{
    // An empty function is allowed and only asks for a redraw.
    if (change)
        change();
    requestRedraw();
}

void WorkScreenState::requestRedraw()
{
    m_rebuildNeeded = true;
    scheduleFrame();
}

void WorkScreenState::addPostFrameCallback(std::function<void()> callback)
{
    m_postFrame.append(std::move(callback));
    // This schedules a frame without setting m_rebuildNeeded, so a frame that only serves
    // callbacks restarts no query.
    scheduleFrame();
}

QCoro::Task<> WorkScreenState::nextFrame()
{
    scheduleFrame();
    // frameDone is emitted after the post-frame callbacks, so the awaiting code resumes only once
    // they have run.
    co_await qCoro(this, &WorkScreenState::frameDone);
}

bool WorkScreenState::sessionExpired() const
{
    // Expired only when strictly more than 24 hours have passed: with a login at 08:00, the
    // session still holds at exactly 08:00 the next day.
    return loginTime < Clock::now().addMicroseconds(-sessionLifetimeMicros);
}

QString WorkScreenState::displayName() const
{
    return userRecord.firstName + QLatin1Char(' ') + userRecord.lastName;
}

namespace {

QCoro::Task<> signOutQuietly()
{
    try {
        co_await qv::client::Auth::instance().signOut();
    } catch (const qv::client::BackendError &error) {
        qCWarning(lcWorkspace) << "sign-out failed:" << error.text();
    }
}

} // namespace

void WorkScreenState::endSignIn()
{
    // Repeated calls would otherwise start further sign-outs and queue further screen
    // replacements.
    if (m_ending)
        return;
    m_ending = true;
    ErrorBoundary::spawn(signOutQuietly(), QStringLiteral("Auth.signOut"));
    // The screen is replaced only after the next frame; when the workspace is no longer shown by
    // then, host() gives nullptr and nothing happens.
    addPostFrameCallback([this] {
        if (WorkspaceHost *screen = host())
            screen->replaceWithLoginScreen();
    });
}

void WorkScreenState::scheduleFrame()
{
    // Any number of requests between two frames lead to one timer and one frame.
    if (m_framePending)
        return;
    m_framePending = true;
    QTimer::singleShot(
        0, this,
        ErrorBoundary::guard(QStringLiteral("WorkScreenState frame"), [this] { frame(); }));
}

void WorkScreenState::frame()
{
    // The flags are cleared before the work, so a request made during the rebuild or a callback
    // schedules a fresh frame instead of being lost.
    m_framePending = false;
    if (m_rebuildNeeded) {
        m_rebuildNeeded = false;
        ++m_rebuilds;
        restartQueries();
        emit rebuilt();
    }
    // The list is taken out before the loop, so callbacks registered while these run wait for the
    // next frame.
    const QList<std::function<void()>> callbacks = std::exchange(m_postFrame, {});
    for (const auto &callback : callbacks)
        ErrorBoundary::run(QStringLiteral("WorkScreenState post-frame"), callback);
    emit frameDone();
}

void WorkScreenState::restartQueries()
{
    auto *database = qv::client::Firestore::instance();
    const QString userId = userRecord.userId;
    // Only the cases where the user is a participant and whose open flag matches the filter.
    m_cases.restart(database->collection(QStringLiteral("cases"))
                        .whereArrayContains(QStringLiteral("participants"), qv::Value(userId))
                        .whereEqualTo(QStringLiteral("open"), qv::Value(filter.showOpenCases)));
    // The versions are limited to the selected case and to those the user takes part in.
    m_versions.restart(
        database->collection(QStringLiteral("versions"))
            .whereEqualTo(QStringLiteral("caseId"), qv::Value(selection.selectedCaseId))
            .whereArrayContains(QStringLiteral("participants"), qv::Value(userId)));
    m_documents.restart(
        database->collection(QStringLiteral("versiondocuments"))
            .whereEqualTo(QStringLiteral("versionId"), qv::Value(selection.selectedVersionId)));
    // Only recipient records come back, because sender records are filtered out.
    m_recipients.restart(
        database->collection(QStringLiteral("versionusers"))
            .whereEqualTo(QStringLiteral("versionId"), qv::Value(selection.selectedVersionId))
            .whereEqualTo(QStringLiteral("sender"), qv::Value(false)));
    qCDebug(lcWorkspace) << "workspace rebuilt" << m_rebuilds;
}
