// The server under faults: a server process killed while its clients upload, send and read;
// PostgreSQL stopped under load; clients whose network stalls or that stop reading. Each test
// counts what was tried, what was acknowledged and what survived; nothing acknowledged may be
// lost, and nothing half-written may show.
#include "servertestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <backend/database/abstractdocumentstore.h>
#include <backend/postgres/postgresconnection.h>
#include <backend/postgres/postgresdocumentstore.h>
#include <backend/postgres/postgreslistener.h>
#include <backend/postgres/postgrestransaction.h>
#include <backendtestenvironment.h>
#include <client/auth/auth.h>
#include <client/core/backenderror.h>
#include <client/database/firestore.h>
#include <cstdio>
#include <deployment/deploymentsettings.h>
#include <gtest/gtest.h>
#include <postgrescluster.h>
#include <server/quorvelserver.h>
#include <variant>

using namespace Qt::StringLiterals;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;
using qv::backend::Frame;
using qv::test::BackendTestEnvironment;
using qv::test::FrameClient;
using qv::test::ServerProcess;
using qv::test::TestServer;

namespace {

const QString database = u"quorvel/database"_s;
const QString auth = u"quorvel/auth"_s;
const QString storage = u"quorvel/storage"_s;

QString codeOf(const Frame &frame)
{
    return frame.type == Frame::Type::Error ? frame.code : u"ok"_s;
}

ValueMap pathArgs(const QString &path)
{
    return ValueMap{{u"path"_s, path}};
}

ValueMap setArgs(const QString &path, const ValueMap &data)
{
    return ValueMap{{u"path"_s, path}, {u"data"_s, data}};
}

ValueMap versionsOf(const QString &caseId)
{
    return ValueMap{
        {u"collection"_s, u"versions"_s},
        {u"where"_s,
         ValueList{ValueMap{{u"field"_s, u"caseId"_s}, {u"op"_s, u"=="_s}, {u"value"_s, caseId}}}}};
}

QByteArray contentFor(int client, int round, qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + client * 7 + round * 13) % 251);
    return bytes;
}

/// What one test tried and what came of it.
struct Ledger
{
    int tried = 0;
    int acknowledged = 0;
    int refused = 0;
    /// Sent, but the connection went before the answer: either outcome is fine, half is not.
    int unanswered = 0;
    QHash<QString, QByteArray> objects;
    QHash<QString, ValueMap> versions;

    void print(const char *test, int survived, int lost) const
    {
        std::printf("%s: tried %d, acknowledged %d, refused %d, unanswered %d, survived %d, "
                    "lost %d\n",
                    test, tried, acknowledged, refused, unanswered, survived, lost);
    }
};

/// One simulated person: a raw connection, its account and its case.
struct Person
{
    std::unique_ptr<FrameClient> client;
    QString uid;
    QByteArray token;
    QString caseId;

    void connect(const QUrl &url, const QString &caFile)
    {
        client = std::make_unique<FrameClient>(url, caFile);
    }

    bool signUp(const QString &email)
    {
        const Frame created = client->call(
            auth, u"createUser"_s,
            ValueMap{{u"email"_s, email}, {u"password"_s, u"secret1"_s}, {u"signIn"_s, true}});
        uid = created.value.toMap().value(u"user"_s).toMap().value(u"uid"_s).toString();
        token = created.value.toMap().value(u"token"_s).toBytes();
        return codeOf(created) == u"ok"_s;
    }

    QString resume() const
    {
        return codeOf(client->call(auth, u"resume"_s, ValueMap{{u"token"_s, token}}));
    }

    QString openCase(const QString &id)
    {
        caseId = id;
        return codeOf(
            client->call(database, u"set"_s,
                         setArgs(u"cases/"_s + id, ValueMap{{u"caseId"_s, id},
                                                            {u"participants"_s, ValueList{uid}}})));
    }

    /// Starts an upload and sends its first chunk only.
    QString beginUpload(const QString &path, const QByteArray &content, Value *transfer)
    {
        const Frame begun = client->call(storage, u"beginUpload"_s, pathArgs(path));
        if (codeOf(begun) != u"ok"_s)
            return codeOf(begun);
        *transfer = begun.value.toMap().value(u"transfer"_s);
        return codeOf(client->call(
            storage, u"uploadChunk"_s,
            ValueMap{{u"transfer"_s, *transfer}, {u"bytes"_s, content.left(Frame::chunkSize)}}));
    }

    /// Uploads whole; "ok" once the server acknowledged the finished object.
    QString upload(const QString &path, const QByteArray &content)
    {
        Value transfer;
        if (const QString code = beginUpload(path, content, &transfer); code != u"ok"_s)
            return code;
        for (qsizetype at = Frame::chunkSize; at < content.size(); at += Frame::chunkSize) {
            const Frame sent =
                client->call(storage, u"uploadChunk"_s,
                             ValueMap{{u"transfer"_s, transfer},
                                      {u"bytes"_s, content.mid(at, Frame::chunkSize)}});
            if (codeOf(sent) != u"ok"_s)
                return codeOf(sent);
        }
        return codeOf(
            client->call(storage, u"finishUpload"_s, ValueMap{{u"transfer"_s, transfer}}));
    }

    /// The object's bytes, or the error code in place of them.
    std::variant<QByteArray, QString> download(const QString &path)
    {
        const Frame begun = client->call(storage, u"beginDownload"_s, pathArgs(path));
        if (codeOf(begun) != u"ok"_s)
            return codeOf(begun);
        const Value transfer = begun.value.toMap().value(u"transfer"_s);
        QByteArray bytes;
        for (;;) {
            const Frame chunk =
                client->call(storage, u"downloadChunk"_s, ValueMap{{u"transfer"_s, transfer}});
            if (codeOf(chunk) != u"ok"_s)
                return codeOf(chunk);
            bytes += chunk.value.toMap().value(u"bytes"_s).toBytes();
            if (chunk.value.toMap().value(u"done"_s).toBool())
                return bytes;
        }
    }

    /// Uploads a version's document and then writes the version, as sending does.
    void sendVersion(int number, int round, Ledger &ledger)
    {
        const QString versionId = u"%1-v%2"_s.arg(caseId).arg(round);
        const QString object = u"Root/%1/%2/doc.bin"_s.arg(caseId, versionId);
        const QByteArray content = contentFor(number, round, 64 * 1024 + 321);
        ++ledger.tried;
        if (upload(object, content) != u"ok"_s) {
            ++ledger.refused;
            return;
        }
        ++ledger.acknowledged;
        ledger.objects.insert(object, content);
        const ValueMap version{
            {u"caseId"_s, caseId}, {u"object"_s, object}, {u"size"_s, qint64(content.size())}};
        ++ledger.tried;
        if (codeOf(client->call(database, u"set"_s,
                                setArgs(u"versions/"_s + versionId, version))) != u"ok"_s) {
            ++ledger.refused;
            return;
        }
        ++ledger.acknowledged;
        ledger.versions.insert(u"versions/"_s + versionId, version);
    }
};

/// Every version a person's case shows beyond the acknowledged ones (which audit() reads
/// whole) names an object that is there whole.
int halfSentVersions(Person &person, const Ledger &ledger)
{
    const Frame found = person.client->call(database, u"query"_s, versionsOf(person.caseId));
    EXPECT_EQ(codeOf(found), u"ok"_s);
    int broken = 0;
    for (const Value &document : found.value.toMap().value(u"docs"_s).toList()) {
        if (ledger.versions.contains(document.toMap().value(u"path"_s).toString()))
            continue;
        const ValueMap data = document.toMap().value(u"data"_s).toMap();
        const auto bytes = person.download(data.value(u"object"_s).toString());
        if (!std::holds_alternative<QByteArray>(bytes) ||
            std::get<QByteArray>(bytes).size() != data.value(u"size"_s).toInt())
            ++broken;
    }
    return broken;
}

/// Reads back everything acknowledged through its owner's connection: {survived, lost}.
std::pair<int, int> audit(std::vector<Person> &persons, const Ledger &ledger)
{
    int survived = 0;
    int lost = 0;
    for (Person &person : persons) {
        for (auto it = ledger.versions.cbegin(); it != ledger.versions.cend(); ++it) {
            if (it.value().value(u"caseId"_s).toString() != person.caseId)
                continue;
            const Frame read = person.client->call(database, u"get"_s, pathArgs(it.key()));
            const bool there = read.value.toMap().value(u"exists"_s).toBool() &&
                               read.value.toMap().value(u"data"_s).toMap() == it.value();
            there ? ++survived : ++lost;
        }
        for (auto it = ledger.objects.cbegin(); it != ledger.objects.cend(); ++it) {
            if (!it.key().startsWith(u"Root/"_s + person.caseId + u'/'))
                continue;
            const auto bytes = person.download(it.key());
            const bool there =
                std::holds_alternative<QByteArray>(bytes) && std::get<QByteArray>(bytes) == *it;
            there ? ++survived : ++lost;
        }
        EXPECT_EQ(halfSentVersions(person, ledger), 0) << person.caseId.toStdString();
    }
    return {survived, lost};
}

BackendTestEnvironment::Options remoteOptions(const QUrl &url, const QString &caFile)
{
    BackendTestEnvironment::Options options;
    options.adjustSettings = [url, caFile](qv::deployment::DeploymentSettings &settings) {
        settings.backendKind = qv::deployment::DeploymentSettings::serverBackendKind();
        settings.serverUrl = url;
        settings.serverCaFile = caFile;
    };
    return options;
}

std::optional<QString> failureOf(QCoro::Task<void> task)
{
    try {
        BackendTestEnvironment::await(std::move(task));
    } catch (const qv::client::BackendError &error) {
        return error.code();
    }
    return std::nullopt;
}

} // namespace

TEST(ServerFaults, OneConnectionsCallsKeepTheirOrderOnTheDatabaseThreads)
{
    qv::test::PostgresCluster cluster;
    const QString connection = qv::test::startedDatabase(cluster);
    ASSERT_FALSE(connection.isEmpty());
    TestServer server(TestServer::Options{connection, {}});
    ASSERT_TRUE(server.backend().documents->servesAnyThread());
    FrameClient writer(server);
    FrameClient watcher(server);
    const QString writerUid = writer.signUp(u"writer@example.org"_s);
    const QString watcherUid = watcher.signUp(u"watcher@example.org"_s);
    const ValueMap caseData{
        {u"open"_s, true}, {u"n"_s, 0}, {u"participants"_s, ValueList{writerUid, watcherUid}}};
    ASSERT_EQ(codeOf(writer.call(database, u"set"_s, setArgs(u"cases/c1"_s, caseData))), u"ok"_s);
    const qint64 stream = watcher.nextId();
    watcher.send(
        Frame::listen(stream, database, u"query"_s,
                      ValueMap{{u"collection"_s, u"cases"_s},
                               {u"where"_s, ValueList{ValueMap{{u"field"_s, u"participants"_s},
                                                               {u"op"_s, u"array-contains"_s},
                                                               {u"value"_s, watcherUid}}}}}));
    const std::optional<Frame> first = watcher.next(stream);
    ASSERT_TRUE(first && first->type == Frame::Type::Event);

    // Sent without waiting: each read sees the write sent just before it, and no later one.
    constexpr int rounds = 24;
    std::vector<std::pair<qint64, qint64>> calls;
    for (int n = 1; n <= rounds; ++n) {
        const qint64 update =
            writer.post(database, u"update"_s, setArgs(u"cases/c1"_s, ValueMap{{u"n"_s, n}}));
        calls.emplace_back(update, writer.post(database, u"get"_s, pathArgs(u"cases/c1"_s)));
    }
    for (int n = 1; n <= rounds; ++n) {
        const std::optional<Frame> update = writer.next(calls[n - 1].first);
        ASSERT_TRUE(update);
        EXPECT_EQ(codeOf(*update), u"ok"_s);
        const std::optional<Frame> read = writer.next(calls[n - 1].second);
        ASSERT_TRUE(read);
        ASSERT_EQ(codeOf(*read), u"ok"_s);
        EXPECT_EQ(read->value.toMap().value(u"data"_s).toMap().value(u"n"_s).toInt(), n);
    }

    // The writes, made on the pool's connections, reach a live query of the same process,
    // never going back.
    int seen = 0;
    while (seen < rounds) {
        const std::optional<Frame> event = watcher.next(stream);
        ASSERT_TRUE(event && event->type == Frame::Type::Event) << seen;
        const ValueList docs = event->value.toMap().value(u"docs"_s).toList();
        ASSERT_EQ(docs.size(), 1);
        const int n = docs[0].toMap().value(u"data"_s).toMap().value(u"n"_s).toInt();
        EXPECT_GT(n, seen);
        seen = n;
    }
}

TEST(ServerFaults, FramesWaitingBehindADatabaseCallAreBoundedInBytes)
{
    qv::test::PostgresCluster cluster;
    const QString connection = qv::test::startedDatabase(cluster);
    ASSERT_FALSE(connection.isEmpty());
    TestServer server(TestServer::Options{connection, {}});
    FrameClient client(server);
    const QString uid = client.signUp(u"sender@example.org"_s);
    const ValueMap caseData{{u"n"_s, 0}, {u"participants"_s, ValueList{uid}}};
    ASSERT_EQ(codeOf(client.call(database, u"set"_s, setArgs(u"cases/c1"_s, caseData))), u"ok"_s);

    // The case's row is locked elsewhere, so the update waits on a database thread while the
    // large frames after it arrive.
    qv::backend::PostgresConnection holder(connection);
    std::optional<qv::backend::PostgresTransaction> lock(std::in_place, holder);
    holder.run("lock_case",
               "SELECT 1 FROM documents WHERE collection = 'cases' AND id = 'c1' FOR UPDATE");
    const qint64 update =
        client.post(database, u"update"_s, setArgs(u"cases/c1"_s, ValueMap{{u"n"_s, 1}}));
    const ValueMap padded{{u"path"_s, u"cases/c1"_s},
                          {u"padding"_s, QString(3 * 1024 * 1024, QLatin1Char('x'))}};
    std::vector<qint64> reads;
    for (int i = 0; i < 8; ++i)
        reads.push_back(client.post(database, u"get"_s, padded));
    // Five 3 MiB frames fit in the waiting room; the others are refused at once.
    for (size_t i = 5; i < reads.size(); ++i) {
        const std::optional<Frame> refused = client.next(reads[i]);
        ASSERT_TRUE(refused);
        EXPECT_EQ(codeOf(*refused), u"resource-exhausted"_s) << i;
    }
    lock->commit();
    lock.reset();
    const std::optional<Frame> updated = client.next(update);
    ASSERT_TRUE(updated);
    EXPECT_EQ(codeOf(*updated), u"ok"_s);
    for (size_t i = 0; i < 5; ++i) {
        const std::optional<Frame> read = client.next(reads[i]);
        ASSERT_TRUE(read);
        EXPECT_NE(codeOf(*read), u"resource-exhausted"_s) << i;
    }
    const Frame after = client.call(database, u"get"_s, pathArgs(u"cases/c1"_s));
    ASSERT_EQ(codeOf(after), u"ok"_s);
    EXPECT_EQ(after.value.toMap().value(u"data"_s).toMap().value(u"n"_s).toInt(), 1);
}

TEST(ServerFaults, ReadsRunTogetherYetAnswerInOrderAndAWriteSeparatesThem)
{
    qv::test::PostgresCluster cluster;
    const QString connection = qv::test::startedDatabase(cluster);
    ASSERT_FALSE(connection.isEmpty());
    TestServer server(TestServer::Options{connection, {}});
    FrameClient client(server);
    const QString uid = client.signUp(u"sender@example.org"_s);
    const auto caseWith = [&](int n) {
        return ValueMap{{u"n"_s, n}, {u"participants"_s, ValueList{uid}}};
    };
    for (int c = 0; c < 100; ++c)
        ASSERT_EQ(codeOf(client.call(database, u"set"_s,
                                     setArgs(u"cases/c"_s + QString::number(c), caseWith(0)))),
                  u"ok"_s);

    std::vector<qint64> order;
    QObject::connect(&client.socket(), &QWebSocket::binaryMessageReceived, &client.socket(),
                     [&order](const QByteArray &message) {
                         if (const std::optional<Frame> frame = Frame::decode(message))
                             order.push_back(frame->id);
                     });
    // A long read, short ones behind it, a write and reads after it.
    const ValueMap all{{u"collection"_s, u"cases"_s},
                       {u"where"_s, ValueList{ValueMap{{u"field"_s, u"participants"_s},
                                                       {u"op"_s, u"array-contains"_s},
                                                       {u"value"_s, uid}}}}};
    const qint64 query = client.post(database, u"query"_s, all);
    const qint64 before = client.post(database, u"get"_s, pathArgs(u"cases/c7"_s));
    const qint64 write = client.post(database, u"set"_s, setArgs(u"cases/c7"_s, caseWith(1)));
    const qint64 after = client.post(database, u"get"_s, pathArgs(u"cases/c7"_s));
    const qint64 queryAfter = client.post(database, u"query"_s, all);
    const auto nOf = [](const Value &document) {
        return document.toMap().value(u"data"_s).toMap().value(u"n"_s).toInt();
    };
    const std::optional<Frame> found = client.next(query);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value.toMap().value(u"docs"_s).toList().size(), 100);
    const std::optional<Frame> read = client.next(before);
    ASSERT_TRUE(read);
    EXPECT_EQ(nOf(read->value), 0);
    ASSERT_TRUE(client.next(write));
    const std::optional<Frame> reread = client.next(after);
    ASSERT_TRUE(reread);
    EXPECT_EQ(nOf(reread->value), 1);
    const std::optional<Frame> foundAfter = client.next(queryAfter);
    ASSERT_TRUE(foundAfter);
    const ValueList docs = foundAfter->value.toMap().value(u"docs"_s).toList();
    ASSERT_EQ(docs.size(), 100);
    for (const Value &document : docs)
        EXPECT_EQ(nOf(document), document.toMap().value(u"id"_s) == Value(u"c7"_s) ? 1 : 0);
    EXPECT_EQ(order, (std::vector<qint64>{query, before, write, after, queryAfter}));
}

TEST(ServerFaults, KillingAServerProcessLosesNothingAcknowledged)
{
    qv::test::PostgresCluster cluster;
    const QString connection = qv::test::startedDatabase(cluster);
    ASSERT_FALSE(connection.isEmpty());
    ServerProcess first(connection);
    ServerProcess second(connection);
    ASSERT_TRUE(first.start()) << first.errors().toStdString();
    ASSERT_TRUE(second.start()) << second.errors().toStdString();
    const auto serverOf = [&](int i) -> ServerProcess & {
        return i % 2 ? second : first;
    };

    // A person through the plugins' own transport, watching a case on the first process.
    BackendTestEnvironment env(remoteOptions(first.url(), first.caFile()));
    const auto watcher =
        BackendTestEnvironment::await(qv::client::Auth::instance().createUserWithEmailAndPassword(
            u"watch@example.org"_s, u"secret1"_s));
    auto *firestore = qv::client::Firestore::instance();
    QList<qv::client::QuerySnapshot> seen;
    auto live = firestore->collection(u"cases"_s)
                    .whereArrayContains(u"participants"_s, Value(watcher.uid))
                    .snapshots([&seen](const auto &snapshot) { seen.append(snapshot); });
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return seen.size() == 1; }));

    constexpr int people = 4;
    std::vector<Person> persons(people);
    Ledger ledger;
    for (int i = 0; i < people; ++i) {
        persons[i].connect(serverOf(i).url(), serverOf(i).caFile());
        ASSERT_TRUE(persons[i].signUp(u"p%1@example.org"_s.arg(i)));
        ASSERT_EQ(persons[i].openCase(u"case%1"_s.arg(i)), u"ok"_s);
    }
    for (int i = 0; i < people; ++i)
        persons[i].sendVersion(i, 0, ledger);

    // Caught in the middle: person 0 has sent half an object, person 2 a version write whose
    // answer never comes, both on the first process.
    Value transfer;
    const QString halfObject = u"Root/case0/case0-v9/doc.bin"_s;
    ASSERT_EQ(persons[0].beginUpload(halfObject, contentFor(0, 9, 2 * Frame::chunkSize), &transfer),
              u"ok"_s);
    const QString pendingVersion = u"versions/case2-v9"_s;
    const ValueMap pendingData{
        {u"caseId"_s, u"case2"_s}, {u"object"_s, u"Root/case2/none"_s}, {u"size"_s, 0}};
    persons[2].client->post(database, u"set"_s, setArgs(pendingVersion, pendingData));
    ++ledger.tried;
    ++ledger.unanswered;
    first.kill();
    // The half object's chunk is left in the killed process's transfer folder.
    const QDir transfers(first.folder() + u"/transfers"_s);
    const QStringList killedFolders = transfers.entryList({u"process-*"_s}, QDir::Dirs);
    ASSERT_EQ(killedFolders.size(), 1);
    EXPECT_FALSE(QDir(transfers.filePath(killedFolders.first()))
                     .entryList({u"connection-*"_s}, QDir::Dirs)
                     .isEmpty());
    EXPECT_TRUE(persons[0].client->waitForDisconnect());
    EXPECT_TRUE(persons[2].client->waitForDisconnect());
    EXPECT_EQ(failureOf(firestore->collection(u"cases"_s).doc(u"w1"_s).set({})), u"unavailable"_s);

    // Meanwhile the other process serves on.
    persons[1].sendVersion(1, 10, ledger);
    persons[3].sendVersion(3, 10, ledger);
    ASSERT_TRUE(first.start()) << first.errors().toStdString();
    // The restarted process cleared what its killed predecessor left.
    const QStringList restartedFolders = transfers.entryList({u"process-*"_s}, QDir::Dirs);
    EXPECT_EQ(restartedFolders.size(), 1);
    EXPECT_FALSE(restartedFolders.contains(killedFolders.first()));
    // Person 0 moves to the other process, person 2 to the restarted one; both stay signed in.
    persons[0].connect(second.url(), second.caFile());
    persons[2].connect(first.url(), first.caFile());
    EXPECT_EQ(persons[0].resume(), u"ok"_s);
    EXPECT_EQ(persons[2].resume(), u"ok"_s);
    for (int i = 0; i < people; ++i)
        persons[i].sendVersion(i, 1, ledger);

    // The watcher's transport came back by itself, with a fresh result of its live query.
    const ValueMap watched{{u"caseId"_s, u"w2"_s}, {u"participants"_s, ValueList{watcher.uid}}};
    ASSERT_TRUE(BackendTestEnvironment::spinUntil(
        [&] { return !failureOf(firestore->collection(u"cases"_s).doc(u"w2"_s).set(watched)); },
        20000));
    EXPECT_TRUE(BackendTestEnvironment::spinUntil(
        [&] { return !seen.isEmpty() && seen.last().size() == 1; }, 20000));

    // Everything acknowledged is there, byte for byte; nothing half-sent shows.
    const auto [survived, lost] = audit(persons, ledger);
    const auto half = persons[0].download(halfObject);
    ASSERT_TRUE(std::holds_alternative<QString>(half));
    EXPECT_EQ(std::get<QString>(half), u"object-not-found"_s);
    const Frame pending = persons[2].client->call(database, u"get"_s, pathArgs(pendingVersion));
    if (pending.value.toMap().value(u"exists"_s).toBool()) {
        EXPECT_EQ(pending.value.toMap().value(u"data"_s).toMap(), pendingData);
    }
    ledger.print("kill -9 of a server process", survived, lost);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(ledger.refused, 0);
    EXPECT_EQ(survived, ledger.acknowledged);
}

TEST(ServerFaults, PostgresStoppedUnderLoadFailsCallsAsUnavailableAndComesBack)
{
    qv::test::PostgresCluster cluster;
    const QString connection = qv::test::startedDatabase(cluster);
    ASSERT_FALSE(connection.isEmpty());
    TestServer server(TestServer::Options{connection, {}});

    constexpr int people = 3;
    std::vector<Person> persons(people);
    for (int i = 0; i < people; ++i) {
        persons[i].connect(server.url(), server.caFile());
        ASSERT_TRUE(persons[i].signUp(u"p%1@example.org"_s.arg(i)));
        ASSERT_EQ(persons[i].openCase(u"case%1"_s.arg(i)), u"ok"_s);
    }
    // Person 0 watches the versions of its case on a connection of its own.
    FrameClient watcher(server);
    ASSERT_EQ(codeOf(watcher.call(auth, u"resume"_s, ValueMap{{u"token"_s, persons[0].token}})),
              u"ok"_s);
    const qint64 stream = watcher.nextId();
    watcher.send(Frame::listen(stream, database, u"query"_s, versionsOf(u"case0"_s)));
    ASSERT_TRUE(watcher.next(stream));
    auto *documents =
        dynamic_cast<qv::backend::PostgresDocumentStore *>(server.backend().documents.get());
    ASSERT_TRUE(documents && documents->listener());
    documents->listener()->setRetryDelays(20, 200);

    Ledger ledger;
    for (int i = 0; i < people; ++i)
        persons[i].sendVersion(i, 0, ledger);

    ASSERT_TRUE(cluster.stop()) << cluster.error().toStdString();
    // Each kind of call fails as "unavailable", never as success or as another failure.
    int unavailable = 0;
    QStringList others;
    const auto expectUnavailable = [&](const Frame &answer, const QString &what) {
        ++ledger.tried;
        if (codeOf(answer) == u"unavailable"_s)
            ++unavailable;
        else
            others << what + u": "_s + codeOf(answer);
    };
    QStringList refusedWrites;
    for (int i = 0; i < people; ++i) {
        FrameClient &client = *persons[i].client;
        const QString path = u"versions/case%1-down"_s.arg(i);
        expectUnavailable(client.call(database, u"set"_s,
                                      setArgs(path, ValueMap{{u"caseId"_s, persons[i].caseId}})),
                          u"set"_s);
        refusedWrites << path;
        expectUnavailable(client.call(database, u"get"_s, pathArgs(u"cases/case%1"_s.arg(i))),
                          u"get"_s);
        expectUnavailable(client.call(database, u"query"_s, versionsOf(persons[i].caseId)),
                          u"query"_s);
        expectUnavailable(
            client.call(storage, u"beginUpload"_s, pathArgs(u"Root/case%1/x/doc.bin"_s.arg(i))),
            u"beginUpload"_s);
        expectUnavailable(client.call(auth, u"signIn"_s,
                                      ValueMap{{u"email"_s, u"p%1@example.org"_s.arg(i)},
                                               {u"password"_s, u"secret1"_s}}),
                          u"signIn"_s);
    }
    EXPECT_EQ(others, QStringList());

    ASSERT_TRUE(cluster.start()) << cluster.error().toStdString();
    for (int i = 0; i < people; ++i)
        persons[i].sendVersion(i, 1, ledger);
    // The live query delivers a fresh result that holds both versions written while it ran.
    std::optional<Frame> event;
    ASSERT_TRUE(BackendTestEnvironment::spinUntil(
        [&] {
            if (auto next = watcher.next(stream, 10))
                event = next;
            return event && event->value.toMap().value(u"docs"_s).toList().size() == 2;
        },
        20000));

    const auto [survived, lost] = audit(persons, ledger);
    // A write that failed did not happen after all.
    for (int i = 0; i < people; ++i) {
        const Frame refused =
            persons[i].client->call(database, u"get"_s, pathArgs(refusedWrites[i]));
        EXPECT_FALSE(refused.value.toMap().value(u"exists"_s).toBool());
    }
    ledger.print("PostgreSQL stopped and started", survived, lost);
    std::printf("  while stopped: %d calls, all %d unavailable\n", people * 5, unavailable);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(ledger.refused, 0);
    EXPECT_EQ(survived, ledger.acknowledged);
}

/// Calls from a client at a steady pace (well inside the flood limit) until done() holds;
/// returns how many were made and how many answered.
template<typename Done>
std::pair<int, int> callUntil(FrameClient &client, Done done, int timeoutMs = 15000)
{
    int calls = 0;
    int answered = 0;
    QElapsedTimer pace;
    pace.start();
    BackendTestEnvironment::spinUntil(
        [&] {
            if (pace.elapsed() >= 20) {
                pace.restart();
                ++calls;
                if (codeOf(client.call(database, u"get"_s, pathArgs(u"products/p1"_s))) == u"ok"_s)
                    ++answered;
            }
            return done();
        },
        timeoutMs);
    return {calls, answered};
}

TEST(ServerFaults, AClientWhoseNetworkStallsIsDroppedAloneAfterTheIdleTimeout)
{
    TestServer server(TestServer::Options{{}, [](qv::server::ServerSettings &settings) {
                                              settings.keepaliveMs = 50;
                                              settings.idleTimeoutMs = 300;
                                          }});
    FrameClient quiet(server);
    FrameClient busy(server);
    // The stalled one shook hands and sent a call, then neither reads nor writes: its pings go
    // unanswered.
    qv::test::RawWebSocket stalled(server);
    ASSERT_TRUE(stalled.isOpen());
    stalled.sendFrame(Frame::call(1, database, u"get"_s, pathArgs(u"products/p1"_s)).encode());
    ASSERT_EQ(server.server().connectionCount(), 3);
    const auto [calls, answered] =
        callUntil(busy, [&] { return server.server().connectionCount() == 2; });
    EXPECT_EQ(server.server().connectionCount(), 2);
    EXPECT_EQ(answered, calls);
    // The quiet one answers the pings: it stays through several timeouts.
    const auto [later, laterAnswered] = callUntil(
        busy, [] { return false; }, 700);
    EXPECT_EQ(laterAnswered, later);
    EXPECT_TRUE(quiet.isConnected());
    EXPECT_EQ(codeOf(quiet.call(database, u"get"_s, pathArgs(u"products/p1"_s))), u"ok"_s);
    std::printf("stalled client: dropped; the busy client's %d calls: %d answered\n", calls + later,
                answered + laterAnswered);
}

TEST(ServerFaults, ASlowReaderIsDroppedOnceItsUnsentAnswersPassTheLimit)
{
    TestServer server(TestServer::Options{{}, [](qv::server::ServerSettings &settings) {
                                              settings.maxUnsentBytes = 1024 * 1024;
                                          }});
    server.backend().documents->set(u"products/p1"_s,
                                    ValueMap{{u"blob"_s, QByteArray(512 * 1024, 'b')}});
    FrameClient other(server);
    qv::test::RawWebSocket slow(server);
    ASSERT_TRUE(slow.isOpen());
    // It takes almost nothing off the wire, and asks for far more than the kernel's buffers hold.
    slow.socket().setReadBufferSize(1);
    const QByteArray query =
        Frame::call(1, database, u"query"_s, ValueMap{{u"collection"_s, u"products"_s}}).encode();
    int asked = 0;
    const auto [calls, answered] = callUntil(other, [&] {
        if (asked < 200 && slow.socket().state() == QAbstractSocket::ConnectedState) {
            slow.sendFrame(query);
            ++asked;
        }
        return server.server().connectionCount() == 1;
    });
    EXPECT_EQ(server.server().connectionCount(), 1);
    EXPECT_EQ(answered, calls);
    std::printf("slow reader: asked for %d answers of 512 KiB, dropped; the other client's %d "
                "calls: %d answered\n",
                asked, calls, answered);
}

TEST(ServerFaults, AReloadWhileTheDatabaseIsAwayFailsAsUnavailableRatherThanAsSignedOut)
{
    qv::test::PostgresCluster cluster;
    const QString connection = qv::test::startedDatabase(cluster);
    ASSERT_FALSE(connection.isEmpty());
    TestServer server(TestServer::Options{connection, {}});
    FrameClient client(server);
    ASSERT_FALSE(client.signUp(u"away@example.org"_s).isEmpty());

    ASSERT_TRUE(cluster.stop()) << cluster.error().toStdString();
    for (const QString &method : {u"reload"_s, u"currentUser"_s})
        EXPECT_EQ(codeOf(client.call(auth, method, ValueMap{})), u"unavailable"_s)
            << method.toStdString();

    ASSERT_TRUE(cluster.start()) << cluster.error().toStdString();
    EXPECT_EQ(client.call(auth, u"reload"_s, ValueMap{}).value.toMap().value(u"email"_s),
              Value(u"away@example.org"_s));
}
