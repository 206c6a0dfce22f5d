/*
 * Runs the PostgreSQL stores against a shared test cluster to check faults that come from a
 * database server. These cover damaged or foreign schemas, connections cut mid-write, server
 * restarts, pooled use from several threads, chunked objects, password handling, the store factory
 * and the ending of sessions. Each case gets a fresh database from cluster().createDatabase(), and
 * the fixture keeps its connection string and name so cases can damage or inspect it with raw SQL
 * through sql(). Faults come from the server side through triggers, access rules or a stopped
 * cluster. errorOf() turns a thrown DatabaseError into a value whose code and message can be
 * compared.
 */
#include "storekinds.h"

#include <QFile>
#include <atomic>
#include <backend/database/databaseerror.h>
#include <backend/postgres/postgresaccountstore.h>
#include <backend/postgres/postgresconnection.h>
#include <backend/postgres/postgresconnectionpool.h>
#include <backend/postgres/postgresdocumentstore.h>
#include <backend/postgres/postgreslistener.h>
#include <backend/postgres/postgresobjectstore.h>
#include <backend/postgres/postgresschema.h>
#include <backend/postgres/postgresstores.h>
#include <backend/stores/storefactory.h>
#include <functional>
#include <thread>

using namespace qv::backend;
using namespace qv::backend::testing;
using qv::Value;
using qv::ValueMap;

namespace {

// Returns the DatabaseError the call throws. If nothing is thrown it returns an error with code
// "none", so a comparison against the expected code fails with a readable value. Other exception
// types pass through.
DatabaseError errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseError &error) {
        return error;
    }
    return DatabaseError(QStringLiteral("none"), QStringLiteral("no error was raised"));
}

/// A fresh database of the cluster, for damage and fault cases that only PostgreSQL has.
class PostgresFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every case needs a running cluster, and its error text explains why one is not running.
        ASSERT_TRUE(cluster().isRunning()) << cluster().error().toStdString();
        m_connection = cluster().createDatabase();
        ASSERT_FALSE(m_connection.isEmpty()) << cluster().error().toStdString();
        // Takes the word after "dbname=" up to the next space. For example, "host=/s dbname=t3
        // user=u" gives "t3", which sql() passes to cluster().execute.
        m_database =
            m_connection.section(QStringLiteral("dbname="), 1).section(QLatin1Char(' '), 0, 0);
    }
    void TearDown() override
    {
        // A case that stopped the server leaves it running for the next one.
        if (!cluster().isRunning())
            cluster().start();
    }
    // Runs a statement directly on this case's database and reports success, so a DO block that
    // raises an error turns a check into false.
    bool sql(const QString &statement) { return cluster().execute(m_database, statement); }

    // Works like the loop in the embedded store tests, but with twice the bound because server
    // round trips and reconnect retries take longer.
    template<typename Pred>
    static bool spinUntil(Pred done, int boundMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < boundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    QString m_connection;
    QString m_database;
};

} // namespace

TEST_F(PostgresFaultTest, DamagedOrForeignDatabasesAreRefusedAndLeftAlone)
{
    struct Case
    {
        const char *name;
        QString damage;
        QString code;
        QString mentions;
    };
    // Each row damages a newly created schema in one way and gives the error code and message text
    // the next open must produce.
    const Case table[] = {
        {"another schema version", QStringLiteral("UPDATE quorvel_schema SET version = 7"),
         QStringLiteral("failed-precondition"), QStringLiteral("version 7")},
        {"no version row", QStringLiteral("DELETE FROM quorvel_schema"),
         QStringLiteral("failed-precondition"), QStringLiteral("version row")},
        {"missing tables", QStringLiteral("DROP TABLE object_chunks, document_fields"),
         QStringLiteral("data-loss"), QStringLiteral("document_fields, object_chunks")},
    };
    for (const Case &c : table) {
        // Calling SetUp again makes a new database for each row, so one row's damage cannot affect
        // the next.
        SetUp();
        // Opening creates the schema and writes cases/a, whose documents row (id 'a') is checked
        // again after the refusal.
        PostgresDocumentStore::open(m_connection)->set(QStringLiteral("cases/a"), {});
        ASSERT_TRUE(sql(c.damage)) << cluster().error().toStdString();
        const DatabaseError error = errorOf([&] { PostgresDocumentStore::open(m_connection); });
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_TRUE(error.message().contains(c.mentions))
            << c.name << ": " << error.message().toStdString();
        // Nothing was repaired or replaced behind the refusal.
        EXPECT_TRUE(sql(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM documents"
                                       " WHERE id = 'a') THEN RAISE 'gone'; END IF; END $$")))
            << c.name;
    }

    // A database that holds someone else's tables gets none of ours.
    SetUp();
    // A database that already holds an unrelated table is foreign. Opening must refuse with
    // failed-precondition and create no documents table, so the SELECT fails while the existing
    // table stays readable.
    ASSERT_TRUE(sql(QStringLiteral("CREATE TABLE payroll (id int)")));
    const DatabaseError foreign = errorOf([&] { PostgresDocumentStore::open(m_connection); });
    EXPECT_EQ(foreign.code(), QStringLiteral("failed-precondition"));
    EXPECT_FALSE(sql(QStringLiteral("SELECT 1 FROM documents")));
    EXPECT_TRUE(sql(QStringLiteral("SELECT 1 FROM payroll")));

    const DatabaseError unreachable =
        errorOf([] { PostgresDocumentStore::open(QStringLiteral("host=/nonexistent dbname=x")); });
    EXPECT_EQ(unreachable.code(), QStringLiteral("unavailable"));
}

TEST_F(PostgresFaultTest, AConnectionLostMidWriteWritesNothingAndTheNextCallWorks)
{
    const auto store = PostgresDocumentStore::open(m_connection);
    const QString path = QStringLiteral("cases/a");
    // Stores v = 1 before the trigger exists; every failed write below must leave exactly this
    // value.
    store->set(path, {{QStringLiteral("v"), 1}});
    // The server cuts the connection after the document row and before its field rows.
    ASSERT_TRUE(sql(QStringLiteral(
        "CREATE FUNCTION cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$;"
        "CREATE TRIGGER cut BEFORE INSERT ON document_fields FOR EACH ROW EXECUTE FUNCTION cut()")))
        << cluster().error().toStdString();

    // The trigger ends the server process on the first field row, so both set and update lose
    // their connection after writing the document row. Each must fail as unavailable, and the
    // document must still read and query as v = 1, which shows the partial write was rolled back.
    for (const auto &write : std::initializer_list<std::function<void()>>{
             [&] {
                 store->set(path, {{QStringLiteral("v"), 2}});
             },
             [&] {
                 store->update(path, {{QStringLiteral("v"), 3}});
             }}) {
        const DatabaseError error = errorOf(write);
        EXPECT_EQ(error.code(), QStringLiteral("unavailable")) << error.message().toStdString();
        EXPECT_EQ(store->get(path).data, (ValueMap{{QStringLiteral("v"), 1}}));
        EXPECT_TRUE(
            store
                ->query(DocumentQuery(QStringLiteral("cases")).whereEqualTo(QStringLiteral("v"), 1))
                .size() == 1);
    }

    // An upload cut after its first chunk leaves the previous object and no stray chunks.
    const auto objects = PostgresObjectStore::open(m_connection);
    ASSERT_TRUE(objects);
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    const QString big = dir.filePath(QStringLiteral("big"));
    // The small file is 10 bytes and the big one is 3 << 20 = 3145728 bytes, so the big one needs
    // more than one chunk and reaches the chunk with seq 1.
    for (const auto &[file, size] : {std::pair{small, 10}, std::pair{big, 3 << 20}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, 'x'));
    }
    ASSERT_TRUE(objects->upload(QStringLiteral("o"), small));
    // Reuses cut() to end the connection when the chunk with seq 1 is inserted.
    ASSERT_TRUE(sql(QStringLiteral("CREATE TRIGGER cut BEFORE INSERT ON object_chunks FOR EACH ROW"
                                   " WHEN (NEW.seq = 1) EXECUTE FUNCTION cut()")));
    const auto failed = objects->upload(QStringLiteral("o"), big);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.failure().code, QStringLiteral("unavailable"));
    // The download still returns the 10 bytes of the earlier upload. The DO block requires exactly
    // one row in object_chunks, the small object's single chunk.
    ASSERT_TRUE(objects->download(QStringLiteral("o"), dir.filePath(QStringLiteral("back"))));
    QFile back(dir.filePath(QStringLiteral("back")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray(10, 'x'));
    ASSERT_TRUE(sql(QStringLiteral("DO $$ BEGIN IF (SELECT count(*) FROM object_chunks) <> 1"
                                   " THEN RAISE 'stray chunks'; END IF; END $$")))
        << cluster().error().toStdString();

    // Once both triggers are dropped, the same store objects work again: the update and the full
    // upload succeed, so a lost connection is replaced on the next call.
    ASSERT_TRUE(sql(QStringLiteral("DROP TRIGGER cut ON document_fields;"
                                   "DROP TRIGGER cut ON object_chunks")));
    store->update(path, {{QStringLiteral("v"), 4}});
    EXPECT_EQ(store->get(path).data, (ValueMap{{QStringLiteral("v"), 4}}));
    EXPECT_TRUE(objects->upload(QStringLiteral("o"), big));
}

TEST_F(PostgresFaultTest, AServerRestartFailsCallsClearlyAndLiveQueriesCatchUp)
{
    const auto store = PostgresDocumentStore::open(m_connection);
    // A second store does the writing, so its changes reach the subscribed store only through the
    // listener and the live query's re-runs.
    const auto writer = PostgresDocumentStore::open(m_connection);
    QList<QueryResult> results;
    QStringList errors;
    const auto live = store->subscribe(
        DocumentQuery(QStringLiteral("cases")),
        [&](const QueryResult &result) { results.append(result); },
        [&](const DatabaseError &error) { errors.append(error.code()); });
    // Waits for the first result, for the still-empty cases collection, before any fault begins.
    ASSERT_TRUE(spinUntil([&] { return results.size() == 1; }));
    // Shortens the listener's retry delays so it reconnects within the spin bounds after the
    // restart.
    store->listener()->setRetryDelays(20, 100);

    // With the server stopped, a write must fail as unavailable with a message about connecting.
    ASSERT_TRUE(cluster().stop());
    const DatabaseError down = errorOf([&] {
        writer->set(QStringLiteral("cases/a"), {{QStringLiteral("v"), 1}});
    });
    EXPECT_EQ(down.code(), QStringLiteral("unavailable"));
    EXPECT_TRUE(down.message().contains(QStringLiteral("connect"))) << down.message().toStdString();
    // The listener notices the drop and keeps trying.
    spinUntil([&] { return !store->listener()->isListening(); });
    ASSERT_TRUE(cluster().start()) << cluster().error().toStdString();

    // The first call after the restart works, on a new connection.
    writer->set(QStringLiteral("cases/a"), {{QStringLiteral("v"), 1}});
    // A read right after the first write also works on the new connection and finds no cases/b.
    EXPECT_FALSE(writer->get(QStringLiteral("cases/b")).exists);
    // The write may have come before the listener was back: the re-run after reconnecting
    // delivers it all the same.
    ASSERT_TRUE(spinUntil([&] { return results.last().size() == 1; }));
    // A new write is sure to be heard only once the listener is listening again; cases/b then
    // raises the live result to two documents.
    ASSERT_TRUE(spinUntil([&] { return store->listener()->isListening(); }));
    writer->set(QStringLiteral("cases/b"), {{QStringLiteral("v"), 2}});
    ASSERT_TRUE(spinUntil([&] { return results.last().size() == 2; }));
    // The live query's error callback never ran, so the outage did not end the subscription.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PostgresFaultTest, APooledStoreServesOtherThreadsAndItsLiveQueriesHearThem)
{
    // A store opened without a pool reports that it does not serve any thread.
    EXPECT_FALSE(PostgresDocumentStore::open(m_connection)->servesAnyThread());
    constexpr int connections = 2;
    const auto store = PostgresDocumentStore::open(
        m_connection, std::make_shared<PostgresConnectionPool>(m_connection, connections));
    ASSERT_TRUE(store->servesAnyThread());
    const DocumentQuery open =
        DocumentQuery(QStringLiteral("cases")).whereEqualTo(QStringLiteral("open"), true);
    // One matching document exists before the subscription starts, so the first live result is not
    // empty.
    store->set(QStringLiteral("cases/before"), {{QStringLiteral("open"), true}});
    QList<QueryResult> results;
    const auto live =
        store->subscribe(open, [&](const QueryResult &result) { results.append(result); }, {});

    // More threads than connections, each writing, updating and deleting its own documents,
    // from while the live query's first result is being made.
    constexpr int threads = 6;
    constexpr int documents = 4;
    std::atomic<int> failures = 0;
    std::vector<std::thread> writers;
    // Each thread writes cases/<t>-<d> for d = 0..3, setting and then updating each one, and
    // removes the d = 0 document, so each thread leaves 3.
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&store, &failures, t] {
            try {
                for (int d = 0; d < documents; ++d) {
                    const QString path = QStringLiteral("cases/%1-%2").arg(t).arg(d);
                    store->set(path, {{QStringLiteral("open"), true}, {QStringLiteral("n"), 0}});
                    store->update(path, {{QStringLiteral("n"), d}});
                    if (d == 0)
                        store->remove(path);
                }
            } catch (const DatabaseError &) {
                // Any DatabaseError ends that thread's loop and is counted; the test expects none.
                ++failures;
            }
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(failures, 0);
    const QueryResult stored = store->query(open);
    // 6 threads × 3 kept documents + cases/before = 19 matching documents.
    ASSERT_EQ(stored.size(), threads * (documents - 1) + 1);
    // Every write reached the live query, the last state of each document included.
    ASSERT_TRUE(spinUntil([&] { return !results.isEmpty() && results.last() == stored; }));

    // The threads took turns on the pool's connections: besides them only the store's own,
    // its listener's and this one.
    PostgresConnection probe(m_connection);
    // Counts sessions on this database: at most the pool's 2, the store's own, its listener's and
    // this probe, 5 in all.
    EXPECT_LE(probe
                  .run("activity",
                       "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()")
                  .integer(0, 0),
              connections + 3);
}

TEST_F(PostgresFaultTest, ObjectsAreStoredInChunksOfAtMostOneMebibyte)
{
    const auto objects = PostgresObjectStore::open(m_connection);
    ASSERT_TRUE(objects);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // (5 << 20) / 2 = 2621440 bytes, or 2.5 MiB. With chunks of at most 1048576 bytes this makes
    // three chunks (1 MiB, 1 MiB, 0.5 MiB), which the DO block checks along with the recorded
    // size.
    out.write(QByteArray((5 << 20) / 2, 'y'));
    out.close();
    ASSERT_TRUE(objects->upload(QStringLiteral("o"), file));
    ASSERT_TRUE(
        sql(QStringLiteral("DO $$ BEGIN IF (SELECT count(*) FROM object_chunks) <> 3"
                           " OR (SELECT max(octet_length(data)) FROM object_chunks) > 1048576"
                           " OR (SELECT size FROM objects WHERE name = 'o') <> 2621440"
                           " THEN RAISE 'unexpected chunks'; END IF; END $$")))
        << cluster().error().toStdString();
}

TEST_F(PostgresFaultTest, PasswordsComeFromAPassfileAndNeverShowInErrors)
{
    // A role that must give its password, as on a shared server.
    QFile hba(cluster().socketFolder() + QStringLiteral("/data/pg_hba.conf"));
    ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
    const QByteArray rules = hba.readAll();
    hba.close();
    ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The new rule goes first because PostgreSQL uses the first matching pg_hba.conf line. This
    // role must then authenticate with scram-sha-256 over the local socket, while other roles keep
    // the existing rules.
    hba.write("local all quorvel_pw scram-sha-256\n" + rules);
    hba.close();
    // The role gets rights on the public schema so the store can create its tables, and
    // pg_reload_conf makes the server read the changed rules.
    ASSERT_TRUE(sql(QStringLiteral("CREATE ROLE quorvel_pw LOGIN PASSWORD 'Sesame-42';"
                                   "GRANT ALL ON SCHEMA public TO quorvel_pw;"
                                   "SELECT pg_reload_conf()")))
        << cluster().error().toStdString();
    const QString base = QStringLiteral("host=%1 dbname=%2 user=quorvel_pw")
                             .arg(cluster().socketFolder(), m_database);

    const DatabaseError wrong = errorOf(
        [&] { PostgresDocumentStore::open(base + QStringLiteral(" password=Wrong-Sesame-99")); });
    // A wrong password fails as unavailable; the message may say a password was rejected but must
    // not contain the password that was given.
    EXPECT_EQ(wrong.code(), QStringLiteral("unavailable"));
    EXPECT_FALSE(wrong.message().contains(QStringLiteral("Wrong-Sesame-99")));
    EXPECT_TRUE(wrong.message().contains(QStringLiteral("password")))
        << wrong.message().toStdString();

    QTemporaryDir dir;
    const QString passfile = dir.filePath(QStringLiteral("pgpass"));
    QFile file(passfile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The passfile line matches any host, port and database for this role. Owner-only permissions
    // matter because libpq ignores a passfile that group or others can read.
    file.write("*:*:*:quorvel_pw:Sesame-42\n");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.close();
    // Connecting with only passfile= works, so the password never appears in the connection
    // string.
    const auto store = PostgresDocumentStore::open(base + QStringLiteral(" passfile=") + passfile);
    store->set(QStringLiteral("cases/a"), {{QStringLiteral("v"), 1}});
    EXPECT_TRUE(store->get(QStringLiteral("cases/a")).exists);
}

TEST_F(PostgresFaultTest, TheFactoryOpensTheStoresOfTheDeploymentsKind)
{
    QTemporaryDir dir;
    qv::deployment::DeploymentSettings settings;
    settings.dataFolder = dir.path();
    settings.backendKind = qv::deployment::DeploymentSettings::postgresBackendKind();
    settings.databaseConnection = m_connection;

    const auto documents = StoreFactory::documents(settings);
    // Asking twice with the same settings returns the same store object.
    EXPECT_EQ(StoreFactory::documents(settings), documents);
    // The postgres kind selects the PostgreSQL document store.
    EXPECT_TRUE(dynamic_cast<PostgresDocumentStore *>(documents.get()));
    QString error;
    const auto accounts = StoreFactory::accounts(settings, &error);
    ASSERT_TRUE(accounts) << error.toStdString();
    const auto account =
        accounts->createAccount(QStringLiteral("f@example.org"), QStringLiteral("secret1"));
    ASSERT_TRUE(account);
    // Signing in writes a session token to a file in the data folder.
    ASSERT_TRUE(accounts->setSignedIn(account.value().uid));
    // The session's token stays in the data folder for the user alone; the database keeps
    // only its hash.
    QFile session(PostgresStores::sessionFile(dir.path()));
    // Group and others may not read the token file.
    EXPECT_EQ(session.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    const QString token = QString::fromLatin1(session.readAll());
    // The token must be 43 characters. The DO block then requires exactly one sessions row, and
    // its token_hash must not equal the raw token.
    EXPECT_EQ(token.size(), 43);
    EXPECT_TRUE(sql(QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT FROM sessions WHERE token_hash"
                                   " = '%1') OR (SELECT count(*) FROM sessions) <> 1"
                                   " THEN RAISE 'token stored'; END IF; END $$")
                        .arg(token)));
    // A fresh account store from the factory reads the session file and finds the same signed-in
    // account.
    EXPECT_EQ(StoreFactory::accounts(settings)->signedInAccount(), account.value());
    ASSERT_TRUE(StoreFactory::objects(settings, &error)) << error.toStdString();

    // An unknown kind makes accounts fail with an error that names it, and makes documents throw
    // failed-precondition.
    settings.backendKind = QStringLiteral("cloud");
    EXPECT_FALSE(StoreFactory::accounts(settings, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cloud")));
    EXPECT_EQ(errorOf([&] { StoreFactory::documents(settings); }).code(),
              QStringLiteral("failed-precondition"));
}

TEST_F(PostgresFaultTest, APasswordChangeEndsTheAccountsSessionsOnOtherComputers)
{
    QTemporaryDir dir;
    // Each computer is an account store on the same database with its own session file under the
    // temporary folder.
    const auto openOn = [&](const char *computer) {
        QString error;
        auto store = PostgresAccountStore::open(
            m_connection, dir.filePath(QLatin1String(computer) + QStringLiteral("/session")),
            &error);
        EXPECT_TRUE(store) << error.toStdString();
        return store;
    };
    const auto here = openOn("here");
    const auto there = openOn("there");
    const auto bystander = openOn("bystander");
    ASSERT_TRUE(here && there && bystander);
    const auto account =
        here->createAccount(QStringLiteral("moved@example.org"), QStringLiteral("secret1"));
    const auto other =
        here->createAccount(QStringLiteral("other@example.org"), QStringLiteral("secret1"));
    ASSERT_TRUE(account && other);
    ASSERT_TRUE(here->setSignedIn(account.value().uid));
    ASSERT_TRUE(there->setSignedIn(account.value().uid));
    ASSERT_TRUE(bystander->setSignedIn(other.value().uid));

    // Changing the password from here keeps here's session but ends there's, even for a store
    // reopened on there's session file. The bystander, signed in to another account, is
    // unaffected.
    ASSERT_TRUE(here->setPassword(account.value().uid, QStringLiteral("another2")));
    EXPECT_EQ(here->signedInAccount(), account.value()) << "the computer that changed it stays";
    EXPECT_FALSE(there->signedInAccount());
    EXPECT_FALSE(openOn("there")->signedInAccount()) << "not even after a restart";
    EXPECT_EQ(bystander->signedInAccount(), other.value());

    // A reset through a mail link runs where someone else may be signed in: every session of
    // the account ends.
    ASSERT_TRUE(there->setSignedIn(account.value().uid));
    // The bystander, signed in as other, changes the account's password. Both of the account's
    // sessions end, while the bystander's own session of other stays.
    ASSERT_TRUE(bystander->setPassword(account.value().uid, QStringLiteral("another3")));
    EXPECT_FALSE(here->signedInAccount());
    EXPECT_FALSE(there->signedInAccount());
    EXPECT_EQ(bystander->signedInAccount(), other.value());
}
