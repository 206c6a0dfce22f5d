/*
 * Implements the workspace test fixture and its recording host. SetUp brings up the offscreen
 * application and fonts, initialises localisation with en, and starts a fresh embedded backend
 * with its shared document store. It then pins the clock to the fixture's own time and creates the
 * recording dialog presenter, tray and host. TearDown lets pending events run before removing
 * these again. The put helpers build sample records timed against a fixed base and write them
 * straight into the store. The state helpers attach a WorkScreenState to the recording host and
 * can also run its first frame.
 */
#include "workspace_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <backend/database/documentstore.h>
#include <db_schema/nonemarker.h>
#include <db_services/clock/clock.h>
#include <dialogs/shareddialogs.h>
#include <localisation/localisation.h>
#include <ostream>
#include <samplerecords.h>
#include <widgets/appfonts.h>

using qv::test::SampleRecords;

// GoogleTest picks this up to print QString values, in quotes, in failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

QCoro::Task<> RecordingWorkspaceHost::openAccountScreen(std::shared_ptr<QVUser> user,
                                                        QString appDirectory)
{
    // Records the navigation, then runs accountEdit, when set, on the same user object the caller
    // passed in.
    navigation.append(QStringLiteral("account:") + user->userId + QLatin1Char(':') + appDirectory);
    if (accountEdit)
        accountEdit(*user);
    co_return;
}

QCoro::Task<> RecordingWorkspaceHost::openSummaryScreen(QVCase qvCase, QString userId,
                                                        QString appDirectory)
{
    navigation.append(QStringLiteral("summary:") + qvCase.caseId + QLatin1Char(':') + userId +
                      QLatin1Char(':') + appDirectory);
    co_return;
}

QCoro::Task<std::optional<bool>> RecordingWorkspaceHost::openCreateGuestScreen(QString email)
{
    navigation.append(QStringLiteral("guest:") + email);
    // Always answers with no result, as if the guest screen had been closed.
    co_return std::nullopt;
}

void RecordingWorkspaceHost::pushScreen(std::unique_ptr<QWidget> screen)
{
    // Only the pushed widget's object name is recorded, and the widget itself is destroyed when
    // this returns.
    navigation.append(QStringLiteral("push:") + screen->objectName());
}

QCoro::Task<std::optional<QString>> RecordingWorkspaceHost::pickFolder()
{
    // Counts each request. With leaveWhilePicking set, the host reports itself hidden before
    // answering. Answers are taken from the front of folders, and an empty queue means cancelled.
    ++folderRequests;
    if (leaveWhilePicking)
        shown = false;
    if (folders.empty())
        co_return std::nullopt;
    std::optional<QString> answer = folders.front();
    folders.pop_front();
    co_return answer;
}

void WorkspaceTest::SetUp()
{
    ensureAppTestApplication();
    AppFonts::registerAll();
    runAppTask(Localisation::instance().initialise(
        std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    m_env = std::make_unique<qv::test::BackendTestEnvironment>();
    // The store is opened on the environment's data folder.
    m_store = qv::backend::DocumentStore::openShared(m_env->dataFolder());
    m_now = at(0);
    // The clock starts at the base time and moves only when a test calls setNow, since the lambda
    // reads m_now on every call.
    Clock::setSource([this] { return m_now; });
    m_dialogs = std::make_unique<RecordingDialogPresenter>();
    SharedDialogs::setTrayIconService(&m_tray);
    m_host = std::make_unique<RecordingWorkspaceHost>();
    // The documents folder must exist, because signedInState uses it as the app directory.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void WorkspaceTest::TearDown()
{
    // Pending events run first, while the host, dialogs and tray they may reach still exist.
    settle(50);
    SharedDialogs::setTrayIconService(nullptr);
    m_host.reset();
    m_dialogs.reset();
    Clock::setSource({});
    m_store.reset();
    m_env.reset();
}

void WorkspaceTest::await(QCoro::Task<> task)
{
    qv::test::BackendTestEnvironment::await(std::move(task), 20000);
}

void WorkspaceTest::settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Processes events in slices of up to 5 ms until the time is up, so it always lasts at least
    // the given milliseconds, even when nothing is pending.
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

qv::Timestamp WorkspaceTest::at(int minutes)
{
    const QDateTime base(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    // at(-100) is 12:27:09 on 5 March 2024. The qint64 cast does the multiplication by 60 in 64
    // bits.
    return qv::Timestamp::fromDateTime(base.addSecs(qint64(minutes) * 60));
}

void WorkspaceTest::putRaw(const QString &path, const qv::ValueMap &data)
{
    m_store->set(path, data);
}

QVUser WorkspaceTest::putUser(const QString &id, const QString &firstName, const QString &lastName,
                              const std::function<void(QVUser &)> &adjust)
{
    // Users are created 1000 minutes before the base, and paymentStatus is forced to 0 before
    // adjust can change it.
    QVUser user = SampleRecords::user(id, firstName, lastName, at(-1000));
    user.paymentStatus = 0;
    if (adjust)
        adjust(user);
    return SampleRecords::write(*m_store, user);
}

QVCase WorkspaceTest::putCase(const QString &id, const QString &name,
                              const QStringList &participants, int updatedMinutes,
                              const std::function<void(QVCase &)> &adjust)
{
    // Cases are created 100 minutes before the base and updated at updatedMinutes, with the
    // lower-cased name as the only list entry passed.
    QVCase qvCase = SampleRecords::caseRecord(id, name, participants, at(-100), at(updatedMinutes),
                                              {name.toLower()});
    if (adjust)
        adjust(qvCase);
    return SampleRecords::write(*m_store, qvCase);
}

QVVersionUser WorkspaceTest::putVersionUser(const QString &id, const QString &caseId,
                                            const QString &versionId, const QString &userId,
                                            bool read)
{
    return SampleRecords::write(
        *m_store, SampleRecords::versionUser(id, caseId, versionId, userId, 1, at(0), read, false));
}

std::optional<qv::ValueMap> WorkspaceTest::stored(const QString &path) const
{
    const qv::backend::StoredDocument document = m_store->get(path);
    // A missing document gives nullopt rather than empty data.
    if (!document.exists)
        return std::nullopt;
    return document.data;
}

std::unique_ptr<WorkScreenState> WorkspaceTest::makeState(const QString &uid)
{
    // The auth user's email is the uid followed by @example.test.
    auto state = std::make_unique<WorkScreenState>(
        qv::client::AuthUser{uid, uid + QStringLiteral("@example.test"), true});
    state->attach(m_host.get());
    return state;
}

std::unique_ptr<WorkScreenState> WorkspaceTest::signedInState(const QVUser &user)
{
    auto state = makeState(user.userId);
    state->userRecord = user;
    state->appDirectory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // One frame runs before the state is returned, so its first queries are already under way.
    state->requestRedraw();
    await(state->nextFrame());
    return state;
}
