#include "servertestsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QWebSocketServer>
#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <client/auth/auth.h>
#include <client/core/backenderror.h>
#include <client/database/firestore.h>
#include <client/storage/storage.h>
#include <deployment/deploymentsettings.h>
#include <gtest/gtest.h>
#include <plugins/remote/remotebackend.h>
#include <server/serversettings.h>
#include <server/storagehandler.h>

using namespace Qt::StringLiterals;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;
using qv::client::Auth;
using qv::client::BackendError;
using qv::client::Firestore;
using qv::client::QuerySnapshot;
using qv::client::Storage;
using qv::test::BackendTestEnvironment;
using qv::test::TestServer;

namespace {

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

BackendTestEnvironment::Options remoteOptions(const TestServer &server)
{
    return remoteOptions(server.url(), server.caFile());
}

template<typename T>
std::optional<QString> failureOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    try {
        BackendTestEnvironment::await(std::move(task), timeoutMs);
    } catch (const BackendError &error) {
        return error.code();
    }
    return std::nullopt;
}

// A live query of the cases uid takes part in; every snapshot is appended to seen.
auto liveCasesOf(const QString &uid, QList<QuerySnapshot> *seen)
{
    return Firestore::instance()
        ->collection(u"cases"_s)
        .whereArrayContains(u"participants"_s, Value(uid))
        .snapshots([seen](const QuerySnapshot &snapshot) { seen->append(snapshot); });
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Stands in for a server process whose database is away, at the address and with the
/// certificate of server: every call is answered "unavailable".
class ServerWithoutDatabase
{
public:
    explicit ServerWithoutDatabase(const TestServer &server)
        : m_listener(u"without-database"_s, QWebSocketServer::SecureMode)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(readAll(server.caFile())));
        tls.setPrivateKey(
            QSslKey(readAll(QDir(server.folder()).filePath(u"server.key"_s)), QSsl::Ec));
        m_listener.setSslConfiguration(tls);
        QObject::connect(&m_listener, &QWebSocketServer::newConnection, &m_listener,
                         [this] { accept(); });
        m_listening = m_listener.listen(QHostAddress::LocalHost, quint16(server.url().port()));
    }

    bool isListening() const { return m_listening; }
    int resumes() const { return m_resumes; }

private:
    void accept()
    {
        while (QWebSocket *socket = m_listener.nextPendingConnection()) {
            socket->setParent(&m_listener);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [this, socket](const QByteArray &message) {
                                 const auto frame = qv::backend::Frame::decode(message);
                                 if (!frame)
                                     return;
                                 if (frame->method == u"resume"_s)
                                     ++m_resumes;
                                 socket->sendBinaryMessage(
                                     qv::backend::Frame::error(frame->id, u"unavailable"_s,
                                                               u"The database is away."_s)
                                         .encode());
                             });
        }
    }

    QWebSocketServer m_listener;
    bool m_listening = false;
    int m_resumes = 0;
};

} // namespace

TEST(RemoteClient, ClientsWorkThroughTheServerAndStaySignedInAcrossRestarts)
{
    TestServer server;
    BackendTestEnvironment env(remoteOptions(server));
    const auto user = BackendTestEnvironment::await(
        Auth::instance().createUserWithEmailAndPassword(u"ray@example.org"_s, u"secret1"_s));
    ASSERT_FALSE(user.uid.isEmpty());
    ASSERT_TRUE(Auth::instance().currentUser());

    auto *database = Firestore::instance();
    const ValueMap caseData{
        {u"caseId"_s, u"c1"_s}, {u"open"_s, true}, {u"participants"_s, ValueList{user.uid}}};
    BackendTestEnvironment::await(database->collection(u"cases"_s).doc(u"c1"_s).set(caseData));
    const auto snapshot =
        BackendTestEnvironment::await(database->collection(u"cases"_s).doc(u"c1"_s).get());
    EXPECT_EQ(snapshot.data(), caseData);

    // Objects of several chunks travel whole, both ways.
    QByteArray content(2 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    const QString upload = env.scratchPath(u"up.bin"_s);
    QDir().mkpath(QFileInfo(upload).absolutePath());
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    BackendTestEnvironment::await(Storage::instance().putFile(u"Root/c1/v1/doc.enc"_s, upload));
    const QString download = env.scratchPath(u"down.bin"_s);
    BackendTestEnvironment::await(
        Storage::instance().writeToFile(u"Root/c1/v1/doc.enc"_s, download));
    EXPECT_EQ(readAll(download), content);
    EXPECT_EQ(failureOf(Storage::instance().writeToFile(u"Root/c1/v1/none.enc"_s, download)),
              u"object-not-found"_s);
    EXPECT_EQ(failureOf(Storage::instance().putFile(u"Root/c9/v1/doc.enc"_s, upload)),
              u"permission-denied"_s);

    // A new process on the same data folder is still signed in: the token was kept.
    env.restart();
    const auto kept = BackendTestEnvironment::await(Auth::instance().reload());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->uid, user.uid);
    EXPECT_TRUE(BackendTestEnvironment::await(
                    Firestore::instance()->collection(u"cases"_s).doc(u"c1"_s).get())
                    .exists());

    BackendTestEnvironment::await(Auth::instance().signOut());
    EXPECT_FALSE(Auth::instance().currentUser());
    EXPECT_EQ(failureOf(Firestore::instance()->collection(u"cases"_s).doc(u"c1"_s).get()),
              u"permission-denied"_s);
}

TEST(RemoteClient, ALostServerFailsCallsAsUnavailableAndLiveQueriesComeBack)
{
    TestServer server;
    BackendTestEnvironment env(remoteOptions(server));
    const auto user = BackendTestEnvironment::await(
        Auth::instance().createUserWithEmailAndPassword(u"kim@example.org"_s, u"secret1"_s));
    auto *database = Firestore::instance();
    QList<QuerySnapshot> seen;
    auto live = liveCasesOf(user.uid, &seen);
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen.last().isEmpty());

    server.stop();
    // Also while it tries again and again to reach the server, every call fails at once.
    QElapsedTimer retrying;
    retrying.start();
    while (retrying.elapsed() < 1500)
        ASSERT_EQ(failureOf(database->collection(u"cases"_s).doc(u"c1"_s).get()), u"unavailable"_s);

    // Written while this client is away; the resubscribed query delivers a fresh result.
    server.start();
    const ValueMap caseData{{u"caseId"_s, u"c1"_s}, {u"participants"_s, ValueList{user.uid}}};
    server.backend().documents->set(u"cases/c1"_s, caseData);
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return seen.size() >= 2; }, 15000));
    EXPECT_EQ(seen.last().size(), 1);
    EXPECT_TRUE(live->isActive());
    const auto reread =
        BackendTestEnvironment::await(database->collection(u"cases"_s).doc(u"c1"_s).get());
    EXPECT_TRUE(reread.exists());
}

TEST(RemoteClient, AStalledNetworkFailsCallsAsUnavailableAndLiveQueriesComeBack)
{
    TestServer server;
    qv::test::StallingRelay relay(quint16(server.url().port()));
    QUrl viaRelay = server.url();
    viaRelay.setPort(relay.port());
    BackendTestEnvironment env(remoteOptions(viaRelay, server.caFile()));
    const auto user = BackendTestEnvironment::await(
        Auth::instance().createUserWithEmailAndPassword(u"sam@example.org"_s, u"secret1"_s));
    QList<QuerySnapshot> seen;
    auto live = liveCasesOf(user.uid, &seen);
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return seen.size() == 1; }));
    auto *remote = qv::plugins::RemoteBackend::of(env.app());
    ASSERT_TRUE(remote);
    remote->setKeepalive(50, 300);

    // The route breaks without a reset: the call in flight ends instead of waiting for ever.
    relay.setStalled(true);
    EXPECT_EQ(failureOf(Firestore::instance()->collection(u"cases"_s).doc(u"c1"_s).get()),
              u"unavailable"_s);

    const ValueMap caseData{{u"caseId"_s, u"c1"_s}, {u"participants"_s, ValueList{user.uid}}};
    server.backend().documents->set(u"cases/c1"_s, caseData);
    relay.setStalled(false);
    ASSERT_TRUE(BackendTestEnvironment::spinUntil(
        [&] { return !seen.isEmpty() && seen.last().size() == 1; }, 15000));
    EXPECT_TRUE(live->isActive());
    EXPECT_TRUE(BackendTestEnvironment::await(
                    Firestore::instance()->collection(u"cases"_s).doc(u"c1"_s).get())
                    .exists());
}

TEST(RemoteClient, AnUploadPastTheServersLimitFailsClearlyAndLeavesTheConnectionUsable)
{
    TestServer server(TestServer::Options{{}, [](qv::server::ServerSettings &settings) {
                                              settings.maxUploadBytes = 1024 * 1024;
                                          }});
    BackendTestEnvironment env(remoteOptions(server));
    const auto user = BackendTestEnvironment::await(
        Auth::instance().createUserWithEmailAndPassword(u"big@example.org"_s, u"secret1"_s));
    BackendTestEnvironment::await(
        Firestore::instance()
            ->collection(u"cases"_s)
            .doc(u"c1"_s)
            .set(ValueMap{{u"caseId"_s, u"c1"_s}, {u"participants"_s, ValueList{user.uid}}}));
    const auto fileOf = [&](const QString &name, qsizetype size) {
        const QString path = env.scratchPath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'z'));
        return path;
    };
    const QString big = fileOf(u"big.bin"_s, 1024 * 1024 + 1);
    // More refused uploads than a connection may hold transfers: none stays open.
    for (int i = 0; i < 2 * qv::server::StorageHandler::maxTransfers; ++i)
        EXPECT_EQ(failureOf(Storage::instance().putFile(u"Root/c1/v1/big.enc"_s, big)),
                  u"resource-exhausted"_s);
    EXPECT_EQ(failureOf(Storage::instance().writeToFile(u"Root/c1/v1/big.enc"_s,
                                                        env.scratchPath(u"down.bin"_s))),
              u"object-not-found"_s);
    const QString small = fileOf(u"small.bin"_s, 1024 * 1024);
    BackendTestEnvironment::await(Storage::instance().putFile(u"Root/c1/v1/small.enc"_s, small));
}

TEST(RemoteClient, AnswersLargerThanARequestArriveWholeAndOnesPastTheBoundFailClearly)
{
    TestServer server;
    BackendTestEnvironment env(remoteOptions(server));
    const auto user = BackendTestEnvironment::await(
        Auth::instance().createUserWithEmailAndPassword(u"many@example.org"_s, u"secret1"_s));
    const auto addCases = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            server.backend().documents->set(
                u"cases/c%1"_s.arg(i, 2, 10, QChar(u'0')),
                ValueMap{{u"participants"_s, ValueList{user.uid}},
                         {u"note"_s, QString(1024 * 1024, QChar(u'a' + i % 26))}});
        }
    };
    const auto mine = Firestore::instance()
                          ->collection(u"cases"_s)
                          .whereArrayContains(u"participants"_s, Value(user.uid));

    // Twice as large as any frame a client may send.
    addCases(0, 8);
    const QuerySnapshot large = BackendTestEnvironment::await(mine.get());
    ASSERT_EQ(large.size(), 8);
    EXPECT_EQ(large.docs()[7].data().value(u"note"_s).toString(),
              QString(1024 * 1024, QChar(u'h')));

    // Past what a client accepts: refused with a reason instead of never answered.
    addCases(8, 17);
    EXPECT_EQ(failureOf(mine.get(), 20000), u"resource-exhausted"_s);
    std::optional<QString> liveFailure;
    auto live =
        mine.snapshots([](const QuerySnapshot &) {},
                       [&liveFailure](const BackendError &error) { liveFailure = error.code(); });
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return liveFailure.has_value(); }, 20000));
    EXPECT_EQ(*liveFailure, u"resource-exhausted"_s);

    // The connection still serves what fits.
    EXPECT_TRUE(BackendTestEnvironment::await(
                    Firestore::instance()->collection(u"cases"_s).doc(u"c03"_s).get())
                    .exists());
}

TEST(RemoteClient, ARequestLargerThanTheServerTakesFailsAloneAndTheConnectionStays)
{
    TestServer server;
    BackendTestEnvironment env(remoteOptions(server));
    const auto user = BackendTestEnvironment::await(
        Auth::instance().createUserWithEmailAndPassword(u"huge@example.org"_s, u"secret1"_s));
    QList<QuerySnapshot> seen;
    auto live = liveCasesOf(user.uid, &seen);
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return seen.size() == 1; }));

    const auto caseDoc = Firestore::instance()->collection(u"cases"_s).doc(u"c1"_s);
    const ValueMap tooLarge{{u"participants"_s, ValueList{user.uid}},
                            {u"note"_s, QString(5 * 1024 * 1024, u'x')}};
    EXPECT_EQ(failureOf(caseDoc.set(tooLarge)), u"resource-exhausted"_s);
    std::optional<QString> liveFailure;
    auto tooLargeLive =
        Firestore::instance()
            ->collection(u"cases"_s)
            .whereEqualTo(u"note"_s, Value(QString(5 * 1024 * 1024, u'x')))
            .snapshots([](const QuerySnapshot &) {},
                       [&liveFailure](const BackendError &error) { liveFailure = error.code(); });
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return liveFailure.has_value(); }));
    EXPECT_EQ(*liveFailure, u"resource-exhausted"_s);

    // The connection was not dropped for it: the next write is taken at once.
    BackendTestEnvironment::await(
        caseDoc.set(ValueMap{{u"participants"_s, ValueList{user.uid}}, {u"note"_s, u"small"_s}}));
    ASSERT_TRUE(BackendTestEnvironment::spinUntil(
        [&] { return !seen.isEmpty() && seen.last().size() == 1; }, 15000));
}

TEST(RemoteClient, ASessionOutlastsAServerThatCannotReachItsDatabase)
{
    TestServer server;
    BackendTestEnvironment env(remoteOptions(server));
    const auto user = BackendTestEnvironment::await(
        Auth::instance().createUserWithEmailAndPassword(u"kept@example.org"_s, u"secret1"_s));
    auto *remote = qv::plugins::RemoteBackend::of(env.app());
    ASSERT_TRUE(remote);
    bool ended = false;
    QObject::connect(remote, &qv::plugins::RemoteBackend::sessionEnded, remote,
                     [&ended] { ended = true; });

    server.stop();
    {
        ServerWithoutDatabase away(server);
        ASSERT_TRUE(away.isListening());
        // The session is asked for again later instead of being given up.
        ASSERT_TRUE(
            BackendTestEnvironment::spinUntil([&] { return ended || away.resumes() >= 2; }, 20000));
        EXPECT_FALSE(ended);
    }

    server.start();
    std::optional<qv::client::AuthUser> kept;
    ASSERT_TRUE(BackendTestEnvironment::spinUntil(
        [&] {
            try {
                kept = BackendTestEnvironment::await(Auth::instance().reload());
                return true;
            } catch (const BackendError &) {
                return false;
            }
        },
        40000));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->uid, user.uid);
}
