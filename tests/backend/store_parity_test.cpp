/*
 * Runs the same document, account and object cases against the embedded store and the PostgreSQL
 * store. Each parameterized fixture is instantiated once per StoreKind, so a difference in
 * behavior shows up as a case failing for one kind only. The StoreKindTest base supplies the open
 * stores m_documents, m_accounts and m_objects, together with reopen and helpers such as spinUntil
 * and ids. errorCode turns a thrown DatabaseError into its code so that tables can compare codes.
 * Live-query deliveries are collected through watch into m_results and m_errors. One case starts
 * writer processes, either this executable with --update or the factory writer, to check
 * concurrent partial updates.
 */
#include "storekinds.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <backend/database/databaseerror.h>
#include <functional>
#include <value/messagecodec.h>

using namespace qv::backend;
using namespace qv::backend::testing;
using qv::Timestamp;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

namespace {

// Runs call and returns the code of any DatabaseError it throws, or "none" if it returns normally.
// Exceptions of other types propagate and fail the test.
QString errorCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseError &error) {
        return error.code();
    }
    return QStringLiteral("none");
}

class DocumentParityTest : public StoreKindTest
{
protected:
    // The callbacks capture this, appending each delivered result to m_results and each error code
    // to m_errors. The returned LiveQuery must therefore not outlive the fixture.
    std::unique_ptr<LiveQuery> watch(AbstractDocumentStore &store, const DocumentQuery &query)
    {
        return store.subscribe(
            query, [this](const QueryResult &result) { m_results.append(result); },
            [this](const DatabaseError &error) { m_errors.append(error.code()); });
    }

    // Results in delivery order. Tests index the first or last one and clear the list between
    // steps.
    QList<QueryResult> m_results;
    QStringList m_errors;
};

class AccountParityTest : public StoreKindTest
{};
class ObjectParityTest : public StoreKindTest
{
protected:
    // Writes content into m_dir and returns its path. A failed open is only recorded by
    // EXPECT_TRUE, and the path is still returned, so the following call sees a missing or partial
    // file.
    QString localFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Returns "<unreadable>" on failure, so a missing file never equals the empty content expected
    // for "out/empty".
    QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
};

// Both store kinds. kindName labels each instantiation so that a failure says which store
// diverged.
const auto kinds = ::testing::Values(StoreKind::Embedded, StoreKind::Postgres);

} // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentParityTest, kinds, kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, AccountParityTest, kinds, kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, ObjectParityTest, kinds, kindName);

TEST_P(DocumentParityTest, ValuesKeepTheirExactTypesAcrossReopen)
{
    // A map and a list nested inside other values check that structure and element types survive
    // at every depth, not only at the top level.
    const ValueMap nested{{QStringLiteral("z"), 1}, {QStringLiteral("a"), ValueList{2.5, "x"}}};
    // One field per value kind. It includes an integer and a double that are numerically equal, a
    // large integer (1 << 62), text that only looks like a time next to a real Timestamp, a
    // boolean, null, bytes containing a NUL and 0xff, nested list and map, and non-ASCII text with
    // a character outside the Basic Multilingual Plane.
    const ValueMap data{
        {QStringLiteral("int"), qint64(1)},
        {QStringLiteral("double"), 1.0},
        {QStringLiteral("big"), qint64(1) << 62},
        {QStringLiteral("textTime"), "2024-05-01T12:30:00.000"},
        {QStringLiteral("time"), Timestamp(1714566600123456)},
        {QStringLiteral("yes"), true},
        {QStringLiteral("nothing"), nullptr},
        {QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("list"), ValueList{1, "a", ValueList{2.5}, nested}},
        {QStringLiteral("map"), nested},
        {QStringLiteral("unicode"), "Grüße 日本 😀"},
    };
    m_documents->set(QStringLiteral("records/r1"), data);
    // Reading after reopen makes the comparison cover what was persisted, not just what the open
    // store object holds.
    reopen();
    const StoredDocument read = m_documents->get(QStringLiteral("records/r1"));
    ASSERT_TRUE(read.exists);
    // If the maps differ, the failure prints the whole map as read back, where a changed type such
    // as an integer turned into a double becomes visible.
    EXPECT_EQ(read.data, data) << Value(read.data).toDebugString().toStdString();
    EXPECT_EQ(read.data.keys(), data.keys());
    EXPECT_FALSE(m_documents->get(QStringLiteral("records/r2")).exists);
}

TEST_P(DocumentParityTest, WritesUpdatesAndDeletes)
{
    const QString path = QStringLiteral("users/u1");
    m_documents->set(path, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    // update merges fields: "c" is added, "a" changes from integer to text, and "b" is kept. The
    // following set replaces all fields, so only "z" remains.
    m_documents->update(path, {{QStringLiteral("c"), 3}, {QStringLiteral("a"), "one"}});
    EXPECT_EQ(m_documents->get(path).data, (ValueMap{{QStringLiteral("a"), "one"},
                                                     {QStringLiteral("b"), 2},
                                                     {QStringLiteral("c"), 3}}));
    m_documents->set(path, {{QStringLiteral("z"), true}});
    EXPECT_EQ(m_documents->get(path).data, (ValueMap{{QStringLiteral("z"), true}}));

    // Updating a document that does not exist fails with "not-found", and it must not create the
    // document, as the next line checks.
    EXPECT_EQ(errorCode([&] {
                  m_documents->update(QStringLiteral("users/missing"), {{QStringLiteral("a"), 1}});
              }),
              QStringLiteral("not-found"));
    EXPECT_FALSE(m_documents->get(QStringLiteral("users/missing")).exists);

    // Removing a document leaves its subcollection in place: "users/u1/devices/d1" survives
    // remove(path). Removing "users/never", which never existed, raises no error.
    m_documents->set(QStringLiteral("users/u1/devices/d1"), {{QStringLiteral("n"), 1}});
    m_documents->remove(path);
    m_documents->remove(QStringLiteral("users/never"));
    EXPECT_FALSE(m_documents->get(path).exists);
    EXPECT_TRUE(m_documents->get(QStringLiteral("users/u1/devices/d1")).exists);
    // A collection query returns only direct documents: "users" is empty even though d1 still
    // lives below "users/u1".
    EXPECT_TRUE(m_documents->query(DocumentQuery(QStringLiteral("users"))).isEmpty());
    EXPECT_EQ(ids(m_documents->query(DocumentQuery(QStringLiteral("users/u1/devices")))),
              QStringList{QStringLiteral("d1")});
}

TEST_P(DocumentParityTest, DocumentsReadTogetherComeAsReadOneByOne)
{
    m_documents->set(QStringLiteral("cases/c2"), {{QStringLiteral("n"), 2}});
    m_documents->set(QStringLiteral("cases/c1"), {{QStringLiteral("n"), 1}});
    m_documents->set(QStringLiteral("users/c1"), {{QStringLiteral("n"), 3}});
    m_documents->set(QStringLiteral("cases/c1/notes/c1"), {{QStringLiteral("n"), 4}});
    // Out of order, a missing one, the same id in other collections, a repeat.
    const QStringList paths{QStringLiteral("cases/c2"),          QStringLiteral("cases/missing"),
                            QStringLiteral("users/c1"),          QStringLiteral("cases/c1"),
                            QStringLiteral("cases/c1/notes/c1"), QStringLiteral("cases/c2")};
    // The expected answer is built from single gets, including the missing entry and the repeat.
    // getMany must therefore keep order and duplicates, and keep each missing document in its
    // place.
    QueryResult oneByOne;
    for (const QString &path : paths)
        oneByOne.append(m_documents->get(path));
    EXPECT_EQ(m_documents->getMany(paths), oneByOne);
    EXPECT_TRUE(m_documents->getMany({}).isEmpty());
    // One collection path among document paths makes the whole call fail with "invalid-argument".
    EXPECT_EQ(errorCode([&] {
                  m_documents->getMany({QStringLiteral("cases/c1"), QStringLiteral("cases")});
              }),
              QStringLiteral("invalid-argument"));
}

TEST_P(DocumentParityTest, QueriesMatchByTypeInIdOrderWithLimits)
{
    const auto put = [&](const QString &id, const ValueMap &data) {
        m_documents->set(QStringLiteral("cases/") + id, data);
    };
    // Ids in byte order of their UTF-8: upper case before lower case, "é" after "z".
    put(QStringLiteral("é"),
        {{QStringLiteral("n"), 1.0}, {QStringLiteral("tags"), ValueList{"x"}}});
    // Fields are chosen so queries can tell kinds apart: "b" has integer 1 and a mixed list, "B"
    // has text "1" and a non-list "x", "a1" has true and [2.0], "m" has a map and 500-character
    // text, and "é" has double 1.0.
    put(QStringLiteral("b"),
        {{QStringLiteral("n"), 1}, {QStringLiteral("tags"), ValueList{"x", 2}}});
    put(QStringLiteral("B"), {{QStringLiteral("n"), "1"}, {QStringLiteral("tags"), "x"}});
    put(QStringLiteral("a1"),
        {{QStringLiteral("n"), true}, {QStringLiteral("tags"), ValueList{2.0}}});
    put(QStringLiteral("m"), {{QStringLiteral("n"), ValueMap{{QStringLiteral("k"), 1}}},
                              {QStringLiteral("long"), QString(500, QLatin1Char('q'))}});
    // Same id as "cases/b" in another collection. Since queries are per collection, it must never
    // appear below.
    m_documents->set(QStringLiteral("other/b"), {{QStringLiteral("n"), 1}});

    // A query together with the ids it must return, in order.
    struct Case
    {
        const char *name;
        DocumentQuery query;
        QStringList expected;
    };
    const QString cases = QStringLiteral("cases");
    // Worked example: equal-to 1 matches "b" (integer 1) and "é" (double 1.0) but not "B" (text
    // "1") or "a1" (true), and byte order puts "b" before "é". Array-contains 2 matches "a1",
    // whose list holds 2.0, and "b", which holds 2, so numbers compare across integer and double
    // inside arrays too. "B", whose "tags" is plain text, never matches array-contains.
    const Case table[] = {
        {"all in byte order",
         DocumentQuery(cases),
         {QStringLiteral("B"), QStringLiteral("a1"), QStringLiteral("b"), QStringLiteral("m"),
          QStringLiteral("é")}},
        {"integer equals the equal double only",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("n"), 1),
         {QStringLiteral("b"), QStringLiteral("é")}},
        {"text only text",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("n"), "1"),
         {QStringLiteral("B")}},
        {"truth only truth",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("n"), true),
         {QStringLiteral("a1")}},
        {"map operand regardless of key order",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("n"),
                                           ValueMap{{QStringLiteral("k"), 1.0}}),
         {QStringLiteral("m")}},
        {"long text",
         DocumentQuery(cases).whereEqualTo(QStringLiteral("long"), QString(500, QLatin1Char('q'))),
         {QStringLiteral("m")}},
        {"array contains only in lists",
         DocumentQuery(cases).whereArrayContains(QStringLiteral("tags"), "x"),
         {QStringLiteral("b"), QStringLiteral("é")}},
        {"array contains a number",
         DocumentQuery(cases).whereArrayContains(QStringLiteral("tags"), 2),
         {QStringLiteral("a1"), QStringLiteral("b")}},
        {"two conditions",
         DocumentQuery(cases)
             .whereEqualTo(QStringLiteral("n"), 1)
             .whereArrayContains(QStringLiteral("tags"), 2),
         {QStringLiteral("b")}},
        {"limit without conditions",
         DocumentQuery(cases).setLimit(2),
         {QStringLiteral("B"), QStringLiteral("a1")}},
        {"limit after filtering",
         DocumentQuery(cases).whereArrayContains(QStringLiteral("tags"), "x").setLimit(1),
         {QStringLiteral("b")}},
        {"in several values",
         DocumentQuery(cases).whereIn(QStringLiteral("n"), ValueList{1, "1"}),
         {QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("é")}},
        {"in with a map operand",
         DocumentQuery(cases).whereIn(QStringLiteral("n"),
                                      ValueList{ValueMap{{QStringLiteral("k"), 1}}}),
         {QStringLiteral("m")}},
        {"in and array contains",
         DocumentQuery(cases)
             .whereIn(QStringLiteral("n"), ValueList{1, true})
             .whereArrayContains(QStringLiteral("tags"), 2),
         {QStringLiteral("a1"), QStringLiteral("b")}},
        {"in a value given twice",
         DocumentQuery(cases).whereIn(QStringLiteral("n"), ValueList{1, "1", 1.0}),
         {QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("é")}},
        {"in matching none", DocumentQuery(cases).whereIn(QStringLiteral("n"), ValueList{"x"}), {}},
        {"missing field", DocumentQuery(cases).whereEqualTo(QStringLiteral("none"), nullptr), {}},
        {"subcollection apart", DocumentQuery(QStringLiteral("cases/b/versions")), {}},
    };
    for (const Case &c : table) {
        const QueryResult found = m_documents->query(c.query);
        EXPECT_EQ(ids(found), c.expected) << c.name;
        // Read as stored: the same documents, their bytes decoding to the same fields.
        QueryResult stored;
        // queryEncoded yields raw id bytes and encoded field data for each document. A failed
        // decode becomes an empty map, so a mismatch shows up in the comparison.
        m_documents->queryEncoded(c.query, [&](QByteArrayView id, QByteArrayView data) {
            const QString name = QString::fromUtf8(id);
            // The path is rebuilt as collection, slash, id. The rebuilt result must equal query's
            // answer, so both read paths agree on selection, order and content.
            stored.append({name, c.query.collection() + QLatin1Char('/') + name, true,
                           qv::MessageCodec::decode(data).value_or(Value()).toMap()});
        });
        EXPECT_EQ(stored, found) << c.name;
    }
}

TEST_P(DocumentParityTest, BadInputIsRefusedAndWritesNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(AbstractDocumentStore &)> call;
    };
    // Each call must throw a DatabaseError with "invalid-argument": a collection path where a
    // document path is needed and the reverse, a ".." segment, empty field names in set and
    // update, and a negative limit.
    const Case table[] = {
        {"collection path as document",
         [](AbstractDocumentStore &s) {
             s.set(QStringLiteral("cases"), {});
         }},
        {"dot-dot segment",
         [](AbstractDocumentStore &s) {
             s.set(QStringLiteral("cases/../x"), {});
         }},
        {"empty field name",
         [](AbstractDocumentStore &s) {
             s.set(QStringLiteral("cases/x"), {{QString(), 1}});
         }},
        {"empty field name in update",
         [](AbstractDocumentStore &s) {
             s.update(QStringLiteral("cases/x"), {{QString(), 1}});
         }},
        {"document path as collection",
         [](AbstractDocumentStore &s) {
             s.query(DocumentQuery(QStringLiteral("cases/x")));
         }},
        {"negative limit",
         [](AbstractDocumentStore &s) {
             s.query(DocumentQuery(QStringLiteral("c")).setLimit(-1));
         }},
    };
    for (const Case &c : table)
        EXPECT_EQ(errorCode([&] { c.call(*m_documents); }), QStringLiteral("invalid-argument"))
            << c.name;
    // None of the refused calls may have written anything, so "cases" is still empty.
    EXPECT_TRUE(m_documents->query(DocumentQuery(QStringLiteral("cases"))).isEmpty());

    // Text that would change a statement built from it is only a value here.
    const QString hostile = QStringLiteral("x'); DROP TABLE documents; --");
    // The same text serves as document id, field name and value, and is then used in an equal-to
    // condition. The query must find exactly that one document.
    m_documents->set(QStringLiteral("cases/") + hostile, {{hostile, hostile}});
    EXPECT_EQ(ids(m_documents->query(
                  DocumentQuery(QStringLiteral("cases")).whereEqualTo(hostile, hostile))),
              QStringList{hostile});
    // newId is expected to return ids of a fixed length of 20 characters.
    EXPECT_EQ(AbstractDocumentStore::newId().size(), 20);
}

TEST_P(DocumentParityTest, LiveQueriesDeliverFirstResultAndEachRealChange)
{
    m_documents->set(QStringLiteral("cases/a"), {{QStringLiteral("open"), true}});
    const auto live =
        watch(*m_documents,
              DocumentQuery(QStringLiteral("cases")).whereEqualTo(QStringLiteral("open"), true));
    // subscribe does not deliver synchronously: nothing has arrived right after watch, and the
    // first result comes only while spinUntil waits.
    EXPECT_TRUE(m_results.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return m_results.size() == 1; }));
    EXPECT_EQ(ids(m_results[0]), QStringList{QStringLiteral("a")});

    // Changes through another store of the same data count as much as this store's own.
    const auto other = openDocuments();
    // delivered holds the ids expected in exactly one result, or is empty when no result may
    // arrive at all.
    struct Step
    {
        const char *name;
        std::function<void()> change;
        std::optional<QStringList> delivered;
    };
    // Worked example: "document starts matching" sets "cases/b" to open, which gives a result of a
    // and b. Writing the same value again delivers nothing. An unrelated field changing on "a"
    // delivers again, and deleting "a" leaves only b.
    const Step steps[] = {
        {"other collection", [&] { other->set(QStringLiteral("users/a"), {}); }, {}},
        {"non-matching document",
         [&] {
             other->set(QStringLiteral("cases/b"), {{QStringLiteral("open"), false}});
         },
         {}},
        {"document starts matching",
         [&] {
             m_documents->update(QStringLiteral("cases/b"), {{QStringLiteral("open"), true}});
         },
         QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"same value written again",
         [&] {
             other->set(QStringLiteral("cases/b"), {{QStringLiteral("open"), true}});
         },
         {}},
        {"returned document changes",
         [&] {
             other->update(QStringLiteral("cases/a"), {{QStringLiteral("note"), "x"}});
         },
         QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"returned document deleted", [&] { other->remove(QStringLiteral("cases/a")); },
         QStringList{QStringLiteral("b")}},
    };
    for (const Step &step : steps) {
        // Cleared for each step, so the counts below refer only to that step's change.
        m_results.clear();
        step.change();
        if (step.delivered) {
            ASSERT_TRUE(spinUntil([&] { return !m_results.isEmpty(); })) << step.name;
            EXPECT_EQ(ids(m_results.last()), *step.delivered) << step.name;
        }
        // Time for any further result to arrive: there must be none.
        spinUntil([] { return false; }, 300);
        // Requires exactly one result or none, which catches both duplicate and spurious
        // deliveries.
        EXPECT_EQ(m_results.size(), step.delivered ? 1 : 0) << step.name;
    }
    // No step may have produced an error on the live query.
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_P(DocumentParityTest, WritersInOtherProcessesLoseNoUpdateAndReachLiveQueries)
{
    const QString path = QStringLiteral("counters/c");
    m_documents->set(path, {{QStringLiteral("start"), true}});
    const auto live = watch(*m_documents, DocumentQuery(QStringLiteral("counters")));
    // The first result is awaited before any writer starts, so later results can only come from
    // the writers' updates.
    ASSERT_TRUE(spinUntil([&] { return m_results.size() == 1; }));

    // Each writer sets its own field (w0, w1, w2) through 60 partial updates with values 1 to 60.
    // If no update is lost, every field ends at 60 even though all writers change the same
    // document.
    constexpr int writers = 3;
    constexpr int updates = 60;
    const QString kind = isPostgres() ? QStringLiteral("postgres") : QStringLiteral("embedded");
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < writers; ++i) {
        auto process = std::make_unique<QProcess>();
        // Child stderr goes to this process, so a writer's DatabaseError message appears in the
        // test log.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The five arguments (kind, target, path, field, count) match both runUpdates after
        // "--update" and the factory writer's usage.
        const QStringList update{kind, target(), path, QStringLiteral("w%1").arg(i),
                                 QString::number(updates)};
        // The last writer opens its store as the application does, the others as this program.
        if (i == writers - 1)
            process->start(QStringLiteral(QV_STORE_FACTORY_WRITER), update);
        else
            process->start(QCoreApplication::applicationFilePath(),
                           QStringList{QStringLiteral("--update")} + update);
        processes.push_back(std::move(process));
    }
    for (const auto &process : processes) {
        // Both writer mains return 1 on a DatabaseError and 2 on bad arguments, so exit code 0
        // means every update went through.
        ASSERT_TRUE(spinUntil([&] { return process->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    const ValueMap final = m_documents->get(path).data;
    // Each writer's field must hold the integer 60, its last value.
    for (int i = 0; i < writers; ++i)
        EXPECT_EQ(final.value(QStringLiteral("w%1").arg(i)), Value(updates)) << i;
    // The live query ends on the final state, whatever it saw on the way.
    ASSERT_TRUE(spinUntil([&] { return m_results.last().value(0).data == final; }));
}

TEST_P(AccountParityTest, AccountsFollowTheServiceRules)
{
    // The mixed-case address is stored lower-cased, and the generated uid is expected to have 28
    // characters.
    const auto created =
        m_accounts->createAccount(QStringLiteral("Ann@Example.org"), QStringLiteral("secret1"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created.value().email, QStringLiteral("ann@example.org"));
    EXPECT_EQ(created.value().uid.size(), 28);

    struct Case
    {
        const char *name;
        QString email;
        QString password;
        QString code;
    };
    // Each case must fail with its code: an address differing only in case counts as already in
    // use, an address without "@" is invalid, and a five-character password is weak.
    const Case table[] = {
        {"address in use, any case", QStringLiteral("ANN@example.org"), QStringLiteral("secret1"),
         QStringLiteral("email-already-in-use")},
        {"bad address", QStringLiteral("ann.example.org"), QStringLiteral("secret1"),
         QStringLiteral("invalid-email")},
        {"short password", QStringLiteral("bob@example.org"), QStringLiteral("12345"),
         QStringLiteral("weak-password")},
    };
    for (const Case &c : table) {
        const auto result = m_accounts->createAccount(c.email, c.password);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.failure().code, c.code) << c.name;
    }
    EXPECT_EQ(
        m_accounts->checkPassword(QStringLiteral("ann@EXAMPLE.org"), QStringLiteral("secret1"))
            .value(),
        created.value());
    EXPECT_EQ(m_accounts->checkPassword(QStringLiteral("ann@example.org"), QStringLiteral("wrong!"))
                  .failure()
                  .code,
              QStringLiteral("wrong-password"));
    EXPECT_EQ(m_accounts->checkPassword(QStringLiteral("nobody@example.org"), QStringLiteral("x"))
                  .failure()
                  .code,
              QStringLiteral("user-not-found"));

    const QString uid = created.value().uid;
    // After setPassword the old password fails and the new one is accepted.
    ASSERT_TRUE(m_accounts->setPassword(uid, QStringLiteral("another2")));
    EXPECT_FALSE(m_accounts->checkPassword(created.value().email, QStringLiteral("secret1")));
    EXPECT_TRUE(m_accounts->checkPassword(created.value().email, QStringLiteral("another2")));
    // markVerified sets emailVerified, and an unknown uid gives "user-not-found".
    ASSERT_TRUE(m_accounts->markVerified(uid));
    EXPECT_TRUE(m_accounts->account(uid)->emailVerified);
    EXPECT_EQ(m_accounts->markVerified(QStringLiteral("nobody")).failure().code,
              QStringLiteral("user-not-found"));
}

TEST_P(AccountParityTest, TokensAreOneTimeAndExpire)
{
    qint64 now = 1'700'000'000;
    // The clock lambda reads the local now by reference, so adding to now moves the store's time
    // without waiting.
    m_accounts->setClock([&] { return QDateTime::fromSecsSinceEpoch(now); });
    const QString uid =
        m_accounts->createAccount(QStringLiteral("t@example.org"), QStringLiteral("secret1"))
            .value()
            .uid;
    using Kind = AbstractAccountStore::TokenKind;
    const QString first = m_accounts->issueToken(uid, Kind::VerifyEmail, 60).value();
    const QString second = m_accounts->issueToken(uid, Kind::VerifyEmail, 60).value();
    // A token is tied to its kind: peeking it as ResetPassword fails. Peeking as VerifyEmail does
    // not use it up, so the consume after it still succeeds.
    EXPECT_FALSE(m_accounts->peekToken(first, Kind::ResetPassword));
    EXPECT_EQ(m_accounts->peekToken(first, Kind::VerifyEmail).value().uid, uid);
    ASSERT_TRUE(m_accounts->consumeToken(first, Kind::VerifyEmail));
    // Using one token up uses up the others of its kind.
    EXPECT_EQ(m_accounts->consumeToken(second, Kind::VerifyEmail).failure().code,
              QStringLiteral("invalid-action-code"));
    // A consumed token cannot be consumed a second time.
    EXPECT_FALSE(m_accounts->consumeToken(first, Kind::VerifyEmail));

    const QString late = m_accounts->issueToken(uid, Kind::ResetPassword, 60).value();
    // Moving the clock 61 past a token issued with lifetime 60 makes peek fail.
    now += 61;
    EXPECT_FALSE(m_accounts->peekToken(late, Kind::ResetPassword));
}

TEST_P(AccountParityTest, SignedInAccountSurvivesReopenAndGoesWithTheAccount)
{
    const auto account =
        m_accounts->createAccount(QStringLiteral("s@example.org"), QStringLiteral("secret1"));
    ASSERT_TRUE(account);
    // No account is signed in on a fresh store.
    EXPECT_FALSE(m_accounts->signedInAccount());
    ASSERT_TRUE(m_accounts->setSignedIn(account.value().uid));
    reopen();
    // The signed-in account is read back after reopen, so it is persisted rather than held in
    // memory.
    EXPECT_EQ(m_accounts->signedInAccount(), account.value());
    ASSERT_TRUE(m_accounts->clearSignedIn());
    EXPECT_FALSE(m_accounts->signedInAccount());

    ASSERT_TRUE(m_accounts->setSignedIn(account.value().uid));
    // Deleting the signed-in account also clears the sign-in and the lookup by address. A second
    // delete gives "user-not-found".
    ASSERT_TRUE(m_accounts->deleteAccount(account.value().uid));
    EXPECT_FALSE(m_accounts->signedInAccount());
    EXPECT_FALSE(m_accounts->accountByEmail(QStringLiteral("s@example.org")));
    EXPECT_EQ(m_accounts->deleteAccount(account.value().uid).failure().code,
              QStringLiteral("user-not-found"));
}

TEST_P(ObjectParityTest, UploadDownloadReplaceAndDelete)
{
    // More than two chunks of the PostgreSQL store, with a short last one.
    QByteArray big(2 * 1024 * 1024 + 12345, Qt::Uninitialized);
    // The fixed seed 7 makes the random content the same on every run and for both kinds.
    QRandomGenerator generator(7);
    for (char &byte : big)
        byte = char(generator.bounded(256));
    const QString name = QStringLiteral("cases/c1/v1/doc.enc");
    ASSERT_TRUE(m_objects->upload(name, localFile(QStringLiteral("big"), big)));
    EXPECT_TRUE(m_objects->exists(name));
    ASSERT_TRUE(m_objects->download(name, m_dir.filePath(QStringLiteral("out/big"))));
    EXPECT_EQ(read(m_dir.filePath(QStringLiteral("out/big"))), big);

    // Replaces the large object with five bytes, then stores an empty object at "doc.enc/x", a
    // name below an existing object.
    ASSERT_TRUE(m_objects->upload(name, localFile(QStringLiteral("small"), "small")));
    ASSERT_TRUE(m_objects->upload(QStringLiteral("cases/c1/v1/doc.enc/x"),
                                  localFile(QStringLiteral("empty"), {})));
    // Downloading into the existing "out/big" must overwrite it fully; any leftover tail of the
    // large content would fail the comparison.
    ASSERT_TRUE(m_objects->download(name, m_dir.filePath(QStringLiteral("out/big"))));
    EXPECT_EQ(read(m_dir.filePath(QStringLiteral("out/big"))), QByteArray("small"));
    ASSERT_TRUE(m_objects->download(QStringLiteral("cases/c1/v1/doc.enc/x"),
                                    m_dir.filePath(QStringLiteral("out/empty"))));
    EXPECT_EQ(read(m_dir.filePath(QStringLiteral("out/empty"))), QByteArray());

    // Removing "doc.enc" leaves "doc.enc/x" in place, and a second remove reports
    // "object-not-found".
    ASSERT_TRUE(m_objects->remove(name));
    EXPECT_FALSE(m_objects->exists(name));
    EXPECT_TRUE(m_objects->exists(QStringLiteral("cases/c1/v1/doc.enc/x")));
    EXPECT_EQ(m_objects->remove(name).failure().code, QStringLiteral("object-not-found"));
    // A failed download leaves the local file as it was.
    EXPECT_EQ(m_objects->download(name, m_dir.filePath(QStringLiteral("out/big"))).failure().code,
              QStringLiteral("object-not-found"));
    EXPECT_EQ(read(m_dir.filePath(QStringLiteral("out/big"))), QByteArray("small"));
}

TEST_P(ObjectParityTest, BadNamesAndLocalFilesAreRefused)
{
    const QString file = localFile(QStringLiteral("f"), "x");
    // These names are refused by both kinds: empty, absolute, an empty segment, a ".." segment and
    // a backslash.
    for (const QString &name : {QString(), QStringLiteral("/a"), QStringLiteral("a//b"),
                                QStringLiteral("a/../b"), QStringLiteral("a\\b")}) {
        EXPECT_EQ(m_objects->upload(name, file).failure().code, QStringLiteral("invalid-argument"))
            << name.toStdString();
        EXPECT_FALSE(m_objects->exists(name));
    }
    // A missing local file is refused as "invalid-argument", and no object is created under the
    // name.
    EXPECT_EQ(m_objects->upload(QStringLiteral("a"), m_dir.filePath(QStringLiteral("none")))
                  .failure()
                  .code,
              QStringLiteral("invalid-argument"));
    EXPECT_FALSE(m_objects->exists(QStringLiteral("a")));
}
