#include "database_clienttestsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace qv::client;
using namespace qv::client::testing;
using qv::Timestamp;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;
namespace backend = qv::backend;
namespace engine = qv::engine;

namespace {

class DatabaseClient : public DatabaseClientTest
{};

ValueMap typedData()
{
    return {{QStringLiteral("caseId"), "c1"},
            {QStringLiteral("created"), "2024-05-01T12:30:00.000"},
            {QStringLiteral("updated"), Timestamp(1714566600123456)},
            {QStringLiteral("size"), qint64(1) << 40},
            {QStringLiteral("ratio"), 2.0},
            {QStringLiteral("open"), true},
            {QStringLiteral("name"), QStringLiteral("Grüße \U0001F600")},
            {QStringLiteral("\uFEFFnote"), QStringLiteral("\uFEFFpasted behind a byte-order mark")},
            {QStringLiteral("blob"), QByteArray("\0\xff", 2)},
            {QStringLiteral("participants"), ValueList{"u1", "u2"}},
            {QStringLiteral("meta"),
             ValueMap{{QStringLiteral("z"), 1}, {QStringLiteral("a"), nullptr}}}};
}

} // namespace

TEST_F(DatabaseClient, DocumentsRoundTripWithTheirTypes)
{
    const ValueMap data = typedData();
    const DocumentReference ref =
        db()->collection(QStringLiteral("cases")).doc(QStringLiteral("c1"));
    await(ref.set(data));

    const DocumentSnapshot read = await(ref.get());
    EXPECT_TRUE(read.exists());
    EXPECT_EQ(read.id(), QStringLiteral("c1"));
    EXPECT_EQ(read.path(), QStringLiteral("cases/c1"));
    EXPECT_EQ(read.data(), data);

    await(
        ref.update({{QStringLiteral("open"), false}, {QStringLiteral("lastLogin"), Timestamp(7)}}));
    const ValueMap updated = await(db()->doc(QStringLiteral("cases/c1")).get()).data();
    EXPECT_EQ(updated.keys().last(), QStringLiteral("lastLogin"));
    EXPECT_EQ(updated.value(QStringLiteral("open")), Value(false));
    EXPECT_EQ(updated.value(QStringLiteral("lastLogin")), Value(Timestamp(7)));

    await(ref.remove());
    const DocumentSnapshot gone = await(ref.get());
    EXPECT_FALSE(gone.exists());
    EXPECT_EQ(gone.id(), QStringLiteral("c1"));
    EXPECT_TRUE(gone.data().isEmpty());
}

TEST_F(DatabaseClient, FailuresArriveAsBackendErrors)
{
    const auto ghost = db()->doc(QStringLiteral("users/ghost"));
    const std::optional<BackendError> missing = errorOf([&] {
        await(ghost.update({{QStringLiteral("a"), 1}}));
    });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->plugin(), QStringLiteral("database"));
    EXPECT_EQ(missing->code(), QStringLiteral("not-found"));
    EXPECT_EQ(missing->text(),
              QStringLiteral("[database/not-found] No document to update: users/ghost"));

    struct Case
    {
        const char *name;
        std::function<void()> call;
        const char *code;
    };
    const Case table[] = {
        {"document path naming a collection",
         [] { await(db()->doc(QStringLiteral("users")).get()); }, "invalid-argument"},
        {"collection path naming a document",
         [] { await(db()->collection(QStringLiteral("users/u1")).get()); }, "invalid-argument"},
        {"zero limit", [] { await(db()->collection(QStringLiteral("users")).limit(0).get()); },
         "invalid-argument"},
        {"negative limit", [] { await(db()->collection(QStringLiteral("users")).limit(-2).get()); },
         "invalid-argument"},
        {"in without values",
         [] {
             await(
                 db()->collection(QStringLiteral("users")).whereIn(QStringLiteral("a"), {}).get());
         },
         "invalid-argument"},
    };
    for (const Case &c : table) {
        const std::optional<BackendError> error = errorOf(c.call);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), QLatin1String(c.code)) << c.name;
    }
}

TEST_F(DatabaseClient, QueriesCarryTheirConditionsAndLimit)
{
    const auto versions = db()->collection(QStringLiteral("versions"));
    const auto put = [&](const char *id, const char *caseId, const ValueList &participants) {
        await(versions.doc(QLatin1String(id))
                  .set({{QStringLiteral("caseId"), caseId},
                        {QStringLiteral("participants"), participants}}));
    };
    put("v3", "c1", {"u1"});
    put("v1", "c1", {"u2", "u1"});
    put("v2", "c2", {"u1"});
    put("v4", "c1", {"u2"});

    struct Case
    {
        const char *name;
        Query query;
        QStringList expected;
    };
    const Case table[] = {
        {"whole collection in id order",
         versions,
         {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3"), QStringLiteral("v4")}},
        {"equality",
         versions.whereEqualTo(QStringLiteral("caseId"), "c1"),
         {QStringLiteral("v1"), QStringLiteral("v3"), QStringLiteral("v4")}},
        {"array contains",
         versions.whereArrayContains(QStringLiteral("participants"), "u2"),
         {QStringLiteral("v1"), QStringLiteral("v4")}},
        {"both",
         versions.whereEqualTo(QStringLiteral("caseId"), "c1")
             .whereArrayContains(QStringLiteral("participants"), "u1"),
         {QStringLiteral("v1"), QStringLiteral("v3")}},
        {"limit",
         versions.whereEqualTo(QStringLiteral("caseId"), "c1").limit(1),
         {QStringLiteral("v1")}},
        {"no match", versions.whereEqualTo(QStringLiteral("caseId"), "c9"), {}},
        {"in",
         versions.whereIn(QStringLiteral("caseId"), {"c2", "c9"})
             .whereArrayContains(QStringLiteral("participants"), "u1"),
         {QStringLiteral("v2")}},
    };
    for (const Case &c : table) {
        const QuerySnapshot result = await(c.query.get());
        EXPECT_EQ(ids(result), c.expected) << c.name;
    }
    const QuerySnapshot one = await(versions.whereEqualTo(QStringLiteral("caseId"), "c2").get());
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.docs()[0].path(), QStringLiteral("versions/v2"));
    EXPECT_EQ(one.docs()[0].data().value(QStringLiteral("participants")), Value(ValueList{"u1"}));
}

// Query results carry the stored fields through the plugin as they are stored: every value
// keeps its type, and a stored document that cannot be read fails the query, named.
TEST_F(DatabaseClient, QueryResultsKeepTypesAndNameADamagedDocument)
{
    const auto cases = db()->collection(QStringLiteral("cases"));
    for (const char *id : {"c1", "c2", "c3", "ç4"})
        await(cases.doc(QString::fromUtf8(id)).set(typedData()));
    const Query queries[] = {cases, cases.whereEqualTo(QStringLiteral("open"), true),
                             cases.whereEqualTo(QStringLiteral("ratio"), 2).limit(2)};
    for (const Query &query : queries) {
        const QuerySnapshot result = await(query.get());
        ASSERT_GE(result.size(), 2);
        const QuerySnapshot copy = result;
        for (const DocumentSnapshot &document : result.docs()) {
            EXPECT_TRUE(document.exists());
            EXPECT_EQ(document.path(), QStringLiteral("cases/") + document.id());
            EXPECT_EQ(document.data(), typedData());
            EXPECT_EQ(document.data().keys(), typedData().keys());
            EXPECT_TRUE(document.data().value(QStringLiteral("ratio")).isDouble());
            EXPECT_TRUE(document.data().value(QStringLiteral("size")).isInt());
        }
        EXPECT_EQ(copy, result);
    }
    // Copies of a result share the parts decoded when first asked for, which several threads
    // may ask for at once.
    const QuerySnapshot all = await(cases.get());
    std::atomic<int> wrong = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([copy = all, &wrong] {
            for (const DocumentSnapshot &document : copy.docs()) {
                if (document.path() != QStringLiteral("cases/") + document.id() ||
                    document.data() != typedData())
                    ++wrong;
            }
        });
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ids(all), (QStringList{QStringLiteral("c1"), QStringLiteral("c2"),
                                     QStringLiteral("c3"), QStringLiteral("ç4")}));

    sqlite3 *file = nullptr;
    ASSERT_EQ(
        sqlite3_open(backend::DocumentStore::fileName(m_dir.path()).toUtf8().constData(), &file),
        SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(file,
                           "UPDATE documents SET data = substr(data, 1, length(data) - 2)"
                           " WHERE collection = 'cases' AND id = 'c2'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(file);
    for (const Query &query : queries) {
        const std::optional<BackendError> error = errorOf([&] { await(query.get()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("data-loss"));
        EXPECT_TRUE(error->message().contains(QStringLiteral("cases/c2")))
            << error->message().toStdString();
    }
    EXPECT_EQ(ids(await(queries[2].limit(1).get())), QStringList{QStringLiteral("c1")});
}

TEST_F(DatabaseClient, ReferencesBuildPathsAndGenerateIds)
{
    const auto subscriptions = db()->collection(QStringLiteral("customers"))
                                   .doc(QStringLiteral("c1"))
                                   .collection(QStringLiteral("subscriptions"));
    EXPECT_EQ(subscriptions.path(), QStringLiteral("customers/c1/subscriptions"));
    EXPECT_EQ(subscriptions.id(), QStringLiteral("subscriptions"));
    const DocumentReference invoice = subscriptions.doc(QStringLiteral("s1"))
                                          .collection(QStringLiteral("invoices"))
                                          .doc(QStringLiteral("i1"));
    EXPECT_EQ(invoice.path(), QStringLiteral("customers/c1/subscriptions/s1/invoices/i1"));
    EXPECT_EQ(invoice.id(), QStringLiteral("i1"));

    const DocumentReference first = db()->collection(QStringLiteral("cases")).doc();
    const DocumentReference second = db()->collection(QStringLiteral("cases")).doc();
    EXPECT_NE(first.id(), second.id());
    EXPECT_EQ(first.id().size(), 20);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9]{20}$")).match(first.id()).hasMatch());
    EXPECT_EQ(first.path(), QStringLiteral("cases/") + first.id());

    await(subscriptions.doc(QStringLiteral("s1")).set({{QStringLiteral("status"), "active"}}));
    await(db()->doc(QStringLiteral("customers/c2/subscriptions/s2"))
              .set({{QStringLiteral("status"), "active"}}));
    EXPECT_EQ(ids(await(subscriptions.get())), QStringList{QStringLiteral("s1")});
}

TEST_F(DatabaseClient, InjectedFailuresReachTheCaller)
{
    await(db()->doc(QStringLiteral("cases/abc")).set({{QStringLiteral("n"), 1}}));
    store()->failNext(qv::backend::Operation::Update, QStringLiteral("cases/abc"),
                      QStringLiteral("unavailable"));
    store()->failAll(qv::backend::Operation::Query, QStringLiteral("cases"),
                     QStringLiteral("permission-denied"));

    const auto update = [] {
        await(db()->doc(QStringLiteral("cases/abc")).update({{QStringLiteral("n"), 2}}));
    };
    EXPECT_EQ(errorOf(update)->code(), QStringLiteral("unavailable"));
    EXPECT_FALSE(errorOf(update));
    const auto query = [] {
        await(db()->collection(QStringLiteral("cases")).get());
    };
    EXPECT_EQ(errorOf(query)->code(), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorOf(query)->code(), QStringLiteral("permission-denied"));
    store()->clearFailures();
}

TEST_F(DatabaseClient, WithoutPluginOrAppCallsFailClearly)
{
    const auto get = [] {
        await(db()->doc(QStringLiteral("users/u1")).get());
    };

    backend::BackendApp::resetForTesting();
    const std::optional<BackendError> noApp = errorOf(get);
    ASSERT_TRUE(noApp);
    EXPECT_EQ(noApp->code(), QStringLiteral("no-app"));

    ClientBinding::setMessenger(nullptr);
    EXPECT_EQ(errorOf(get)->code(), QStringLiteral("unavailable"));

    // Bound, but nobody serves the channel.
    auto [native, module] = engine::BinaryMessenger::createPair();
    ClientBinding::setMessenger(module.get());
    EXPECT_EQ(errorOf(get)->code(), QStringLiteral("unavailable"));
    EXPECT_EQ(errorOf([] { await(db()->collection(QStringLiteral("users")).get()); })->code(),
              QStringLiteral("unavailable"));
    ClientBinding::setMessenger(nullptr);
}

TEST_F(DatabaseClient, DamagedDatabaseFileFailsCallsAndStaysUntouched)
{
    const QString file = backend::DocumentStore::fileName(m_dir.path());
    const QByteArray garbage = QByteArray("not a database at all ").repeated(100);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(garbage);
    }
    for (int i = 0; i < 2; ++i) {
        const std::optional<BackendError> error =
            errorOf([] { await(db()->doc(QStringLiteral("users/u1")).set({})); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("data-loss"));
        EXPECT_TRUE(error->message().contains(file)) << error->message().toStdString();
    }
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), garbage);
}
