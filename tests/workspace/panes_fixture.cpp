/*
 * Implements the pane-test doubles and fixture. The recording host answers every screen request at
 * once, except the guest screen, which logs the address, runs an optional hook and returns a
 * scripted answer. SetUp builds the widget application, English texts, a backend environment with
 * its shared store, a stepping clock, recording dialogs, two users and Ann's workspace state. The
 * put helpers write sample records straight into the store, while stored, exists and where read
 * them back. redraw waits for the state to rebuild, and TearDown releases everything roughly in
 * reverse order of creation.
 */
#include "panes_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <backend/database/documentstore.h>
#include <db_schema/nonemarker.h>
#include <db_services/clock/clock.h>
#include <localisation/languagestore.h>
#include <localisation/localisation.h>
#include <samplerecords.h>
#include <widgets/appfonts.h>

using qv::test::SampleRecords;

// The application must exist before any QWidget is created. The hidden window then serves as the
// parent for dialogs.
RecordingWorkspaceHost::RecordingWorkspaceHost()
{
    ensureAppTestApplication();
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 640);
}

RecordingWorkspaceHost::~RecordingWorkspaceHost() = default;

QCoro::Task<> RecordingWorkspaceHost::openAccountScreen(std::shared_ptr<QVUser>, QString)
{
    co_return;
}

QCoro::Task<> RecordingWorkspaceHost::openSummaryScreen(QVCase, QString, QString)
{
    co_return;
}

// Each call records the address and runs the hook when one is set. It returns guestAnswer, which
// stays empty unless a test sets it.
QCoro::Task<std::optional<bool>> RecordingWorkspaceHost::openCreateGuestScreen(QString email)
{
    guestScreens.append(email);
    if (guestHook)
        guestHook(email);
    co_return guestAnswer;
}

// The host keeps ownership of pushed screens, so tests can inspect them after the push.
void RecordingWorkspaceHost::pushScreen(std::unique_ptr<QWidget> screen)
{
    pushed.push_back(std::move(screen));
}

QCoro::Task<std::optional<QString>> RecordingWorkspaceHost::pickFolder()
{
    co_return std::nullopt;
}

// Records every title and returns the same scripted list on each call.
QCoro::Task<QList<PickedFile>> ScriptedVersionPrompts::pickFiles(QString title)
{
    titles.append(title);
    co_return answer;
}

// Gives a fixed local time on 1 March at 10:00 plus the given minutes. For example, at(60) is
// 11:00 and at(5) is 10:05.
qv::Timestamp PanesTest::at(int minutes)
{
    return qv::Timestamp::fromDateTime(
        QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime).addSecs(60 * minutes));
}

// Fonts and localisation are set up before any pane builds its text. The environment must exist
// before the store, because the store opens the environment's data folder.
void PanesTest::SetUp()
{
    ensureAppTestApplication();
    AppFonts::registerAll();
    runAppTask(Localisation::instance().initialise(
        std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    m_env = std::make_unique<qv::test::BackendTestEnvironment>();
    m_store = qv::backend::DocumentStore::openShared(m_env->dataFolder());
    // The clock starts at at(60) and returns a new value on each call, moving forward by 1000
    // microseconds each time. The first reading is 11:00:00.000 and the second is 11:00:00.001, so
    // timestamps written by code under test are distinct and come after records stamped with at()
    // under 60 minutes.
    Clock::setSource([next = at(60)]() mutable {
        const qv::Timestamp now = next;
        next = next.addMicroseconds(1000);
        return now;
    });
    m_dialogs = std::make_unique<RecordingDialogPresenter>();
    // Creates the cache folder shared by every state that makeState builds.
    QDir().mkpath(appDirectory());
    m_ann = putUser(QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("Author"));
    m_bob = putUser(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Reader"));
    m_state = makeState(m_ann, &m_host);
}

// Events are settled both before and after the state is released, so pending tasks and the events
// they leave behind finish while the store still exists. The environment is released last, because
// the store lives in its folder.
void PanesTest::TearDown()
{
    settleEvents();
    m_state.reset();
    settleEvents();
    m_dialogs.reset();
    Clock::setSource({});
    m_store.reset();
    m_env.reset();
}

// The email is replaced only when a non-empty one is given. Company and telephone are always
// filled in, and the record is returned as written.
QVUser PanesTest::putUser(const QString &id, const QString &firstName, const QString &lastName,
                          const QString &email)
{
    QVUser user = SampleRecords::user(id, firstName, lastName, at(0));
    if (!email.isEmpty())
        user.email = email;
    user.company = firstName + QStringLiteral(" Ltd");
    user.telephone = QStringLiteral("+41 00 000 00 00");
    return SampleRecords::write(*m_store, user);
}

// The case is marked locked exactly when its last version equals noneMarker. Both of its times are
// at(0).
QVCase PanesTest::putCase(const QString &id, const QStringList &participants,
                          const QString &lastVersion)
{
    QVCase qvCase = SampleRecords::caseRecord(id, QStringLiteral("Case ") + id, participants, at(0),
                                              at(0), {id});
    qvCase.lastVersion = lastVersion;
    qvCase.locked = lastVersion == noneMarker;
    return SampleRecords::write(*m_store, qvCase);
}

QVVersion PanesTest::putVersion(const QString &id, const QString &caseId, bool draft,
                                const QStringList &participants, int minutes, const QString &author,
                                const QString &note)
{
    return SampleRecords::write(
        *m_store,
        SampleRecords::authoredVersion(id, caseId, at(minutes), draft, participants, author, note));
}

// Receipts made here always belong to "case1", so tests using them must use that case id.
// putDocument below does the same.
QVVersionUser PanesTest::putVersionUser(const QString &id, const QString &versionId,
                                        const QString &userId, qint64 status, bool read,
                                        bool sender, int minutes)
{
    return SampleRecords::write(*m_store, SampleRecords::versionUser(id, QStringLiteral("case1"),
                                                                     versionId, userId, status,
                                                                     at(minutes), read, sender));
}

QVVersionDocument PanesTest::putDocument(const QString &id, const QString &versionId, qint64 status,
                                         const QString &name, const QString &extension, qint64 size)
{
    return SampleRecords::write(*m_store, SampleRecords::document(id, QStringLiteral("case1"),
                                                                  versionId, status, name,
                                                                  extension, size, at(1), at(2)));
}

qv::ValueMap PanesTest::stored(const QString &path) const
{
    return m_store->get(path).data;
}

bool PanesTest::exists(const QString &path) const
{
    return m_store->get(path).exists;
}

// Applies a single equality filter and returns the data of each match, in the order the store
// returns them.
QList<qv::ValueMap> PanesTest::where(const QString &collection, const QString &field,
                                     const qv::Value &value) const
{
    qv::backend::DocumentQuery query(collection);
    query.whereEqualTo(field, value);
    QList<qv::ValueMap> result;
    for (const auto &document : m_store->query(query))
        result.append(document.data);
    return result;
}

// Every state made here uses the fixture's cache folder until a test changes appDirectory.
std::unique_ptr<WorkScreenState> PanesTest::makeState(const QVUser &user,
                                                      RecordingWorkspaceHost *host)
{
    auto state =
        std::make_unique<WorkScreenState>(qv::client::AuthUser{user.userId, user.email, true});
    state->userRecord = user;
    state->appDirectory = appDirectory();
    state->attach(host);
    return state;
}

// The rebuild count is taken before the request, so only a later rebuild ends the wait. A failed
// ASSERT_TRUE returns only from this helper, and the caller carries on.
void PanesTest::redraw(WorkScreenState &state)
{
    const quint64 before = state.rebuildCount();
    state.requestRedraw();
    ASSERT_TRUE(spinUntil([&] { return state.rebuildCount() > before; }));
    settleEvents();
}

// The previous version's recipients and documents are cleared, so they cannot show under the new
// case. The case always takes row 0.
void PanesTest::selectCase(WorkScreenState &state, const QVCase &qvCase)
{
    state.currentCase = qvCase;
    state.selection.selectCase(0, qvCase.caseId);
    state.versionUsers.clear();
    state.versionDocuments.clear();
    redraw(state);
}

void PanesTest::selectVersion(WorkScreenState &state, int index, const QVVersion &version)
{
    state.currentVersion = version;
    state.selection.selectVersion(index, version.versionId);
    redraw(state);
}

QString PanesTest::appDirectory() const
{
    return m_env->scratchPath(QStringLiteral("Documents"));
}

// The reported size comes from the content passed in, not from the written file. The path is made
// absolute.
PickedFile PanesTest::scratchFile(const QString &name, const QByteArray &content) const
{
    const QString path = scratch(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    return PickedFile{name, QFileInfo(path).absoluteFilePath(), content.size()};
}
