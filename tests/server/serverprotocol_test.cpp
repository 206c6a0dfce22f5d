#include "servertestsupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <backend/auth/authstore.h>
#include <backend/database/documentstore.h>
#include <backend/storage/objectstore.h>
#include <backendtestenvironment.h>
#include <gtest/gtest.h>
#include <server/clientconnection.h>
#include <server/quorvelserver.h>
#include <server/signinthrottle.h>
#include <server/storagehandler.h>
#include <value/messagecodec.h>

using namespace Qt::StringLiterals;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;
using qv::backend::Frame;
using qv::test::BackendTestEnvironment;
using qv::test::FrameClient;
using qv::test::TestServer;

namespace {

const QString database = u"quorvel/database"_s;
const QString auth = u"quorvel/auth"_s;
const QString storage = u"quorvel/storage"_s;

ValueMap pathArgs(const QString &path)
{
    return ValueMap{{u"path"_s, path}};
}

ValueMap setArgs(const QString &path, const ValueMap &data)
{
    return ValueMap{{u"path"_s, path}, {u"data"_s, data}};
}

ValueMap queryArgs(const QString &collection, const QString &field, const Value &value)
{
    return ValueMap{
        {u"collection"_s, collection},
        {u"where"_s,
         ValueList{ValueMap{{u"field"_s, field}, {u"op"_s, u"=="_s}, {u"value"_s, value}}}}};
}

QString codeOf(const Frame &frame)
{
    return frame.type == Frame::Type::Error ? frame.code : u"ok"_s;
}

int documentCount(const Frame &frame)
{
    return int(frame.value.toMap().value(u"docs"_s).toList().size());
}

} // namespace

TEST(ServerProtocol, BadFramesGetClearErrorsAndLeaveOtherClientsAlone)
{
    TestServer server;
    FrameClient bad(server);
    FrameClient good(server);
    ASSERT_TRUE(bad.isConnected());

    bad.sendBytes(QByteArray("\x09\x7f", 2));
    auto refused = bad.next(0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"invalid-argument"_s);

    EXPECT_EQ(codeOf(bad.call(u"quorvel/nothing"_s, u"get"_s, {})), u"unimplemented"_s);
    EXPECT_EQ(codeOf(bad.call(database, u"explode"_s, {})), u"unimplemented"_s);
    EXPECT_EQ(codeOf(bad.call(database, u"get"_s, ValueMap())), u"invalid-argument"_s);
    bad.socket().sendTextMessage(u"hello"_s);
    ASSERT_TRUE(bad.next(0));

    // Too large for a frame: the server closes the connection.
    bad.sendBytes(QByteArray(Frame::maxSize + 1024, 'x'));
    EXPECT_TRUE(bad.waitForDisconnect());

    EXPECT_EQ(codeOf(good.call(database, u"get"_s, pathArgs(u"products/p1"_s))), u"ok"_s);
}

TEST(ServerProtocol, AFloodOfFramesClosesOnlyThatConnection)
{
    TestServer server;
    FrameClient flood(server);
    FrameClient calm(server);
    const QByteArray frame = Frame::call(1, u"quorvel/nothing"_s, u"get"_s, {}).encode();
    for (int i = 0; i < 2 * qv::server::ClientConnection::maxFramesPerSecond; ++i)
        flood.sendBytes(frame);
    EXPECT_TRUE(flood.waitForDisconnect());
    EXPECT_EQ(codeOf(calm.call(database, u"get"_s, pathArgs(u"products/p1"_s))), u"ok"_s);
}

TEST(ServerProtocol, AClientThatNeverReadsIsCutOffAlone)
{
    TestServer server;
    // Large answers to ask for: products are readable before sign-in.
    server.backend().documents->set(u"products/p1"_s,
                                    ValueMap{{u"blob"_s, QByteArray(2 * 1024 * 1024, 'b')}});
    QSslSocket idle;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(server.caFile());
    idle.setSslConfiguration(tls);
    idle.connectToHostEncrypted(u"127.0.0.1"_s, server.url().port());
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return idle.isEncrypted(); }));
    idle.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n");
    QByteArray handshake;
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] {
        handshake += idle.readAll();
        return handshake.contains("\r\n\r\n");
    }));
    ASSERT_TRUE(handshake.startsWith("HTTP/1.1 101"));
    // From here on the client takes almost nothing off the wire.
    idle.setReadBufferSize(1);
    FrameClient other(server);
    ASSERT_EQ(server.server().connectionCount(), 2);
    const QByteArray query =
        Frame::call(1, database, u"query"_s, ValueMap{{u"collection"_s, u"products"_s}}).encode();
    // A masked client frame (with a zero mask, which leaves the payload as it is).
    ASSERT_LT(query.size(), 126);
    QByteArray frame("\x82", 1);
    frame.append(char(0x80 | query.size())).append(QByteArray(4, '\0')).append(query);
    for (int i = 0; i < 40; ++i)
        idle.write(frame);
    EXPECT_TRUE(BackendTestEnvironment::spinUntil(
        [&] { return server.server().connectionCount() == 1; }, 15000));
    EXPECT_EQ(codeOf(other.call(database, u"get"_s, pathArgs(u"products/p1"_s))), u"ok"_s);
}

TEST(ServerProtocol, SessionsResumeExpireOnSignOutAndPasswordChange)
{
    TestServer server;
    FrameClient first(server);
    const Frame created = first.call(auth, u"createUser"_s,
                                     ValueMap{{u"email"_s, u"Ann@Example.org"_s},
                                              {u"password"_s, u"secret1"_s},
                                              {u"signIn"_s, true}});
    ASSERT_EQ(codeOf(created), u"ok"_s);
    const QByteArray token = created.value.toMap().value(u"token"_s).toBytes();
    EXPECT_EQ(token.size(), 32);

    // Stored only as a hash.
    const auto sessions =
        server.backend().documents->query(qv::backend::DocumentQuery(u"_sessions"_s));
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_FALSE(sessions.first().id.contains(QString::fromLatin1(token.toHex())));
    EXPECT_FALSE(qv::MessageCodec::encode(sessions.first().data).contains(token));

    FrameClient second(server);
    const Frame resumed = second.call(auth, u"resume"_s, ValueMap{{u"token"_s, token}});
    ASSERT_EQ(codeOf(resumed), u"ok"_s);
    EXPECT_EQ(resumed.value.toMap().value(u"user"_s).toMap().value(u"email"_s).toString(),
              u"ann@example.org"_s);

    // A password change ends every other session; the changing one gets a new token.
    const Frame changed =
        second.call(auth, u"updatePassword"_s, ValueMap{{u"password"_s, u"secret2"_s}});
    ASSERT_EQ(codeOf(changed), u"ok"_s);
    const QByteArray renewed = changed.value.toMap().value(u"token"_s).toBytes();
    FrameClient third(server);
    EXPECT_EQ(codeOf(third.call(auth, u"resume"_s, ValueMap{{u"token"_s, token}})),
              u"user-token-expired"_s);
    EXPECT_EQ(codeOf(third.call(auth, u"resume"_s, ValueMap{{u"token"_s, renewed}})), u"ok"_s);

    // Sign-out revokes it everywhere.
    ASSERT_EQ(codeOf(second.call(auth, u"signOut"_s, {})), u"ok"_s);
    FrameClient fourth(server);
    EXPECT_EQ(codeOf(fourth.call(auth, u"resume"_s, ValueMap{{u"token"_s, renewed}})),
              u"user-token-expired"_s);
    EXPECT_EQ(codeOf(fourth.call(auth, u"resume"_s, ValueMap{{u"token"_s, QByteArray(32, 'a')}})),
              u"user-token-expired"_s);
}

TEST(ServerProtocol, RepeatedFailedSignInsAreRefusedForAWhile)
{
    TestServer server;
    FrameClient client(server);
    client.signUp(u"bo@example.org"_s);
    const ValueMap wrong{{u"email"_s, u"bo@example.org"_s}, {u"password"_s, u"nope!!"_s}};
    for (int i = 0; i < qv::server::SignInThrottle::maxFailures; ++i)
        EXPECT_EQ(codeOf(client.call(auth, u"signIn"_s, wrong)), u"wrong-password"_s);
    const ValueMap right{{u"email"_s, u"bo@example.org"_s}, {u"password"_s, u"secret1"_s}};
    EXPECT_EQ(codeOf(client.call(auth, u"signIn"_s, right)), u"too-many-requests"_s);
}

TEST(ServerProtocol, AStrangerReadsNothingOfACase)
{
    TestServer server;
    FrameClient owner(server);
    const QString ownerUid = owner.signUp(u"own@example.org"_s);
    const ValueMap caseData{
        {u"caseId"_s, u"c1"_s}, {u"open"_s, true}, {u"participants"_s, ValueList{ownerUid}}};
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s, setArgs(u"cases/c1"_s, caseData))), u"ok"_s);
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s,
                                setArgs(u"versions/v1"_s, ValueMap{{u"caseId"_s, u"c1"_s}}))),
              u"ok"_s);
    const QString file = QDir(server.folder()).filePath(u"doc.bin"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(3 * 1024 * 1024 + 5, 'q'));
    }
    ASSERT_TRUE(server.backend().objects->upload(u"Root/c1/v1/doc.enc"_s, file));

    FrameClient stranger(server);
    stranger.signUp(u"eve@example.org"_s);
    EXPECT_EQ(codeOf(stranger.call(database, u"get"_s, pathArgs(u"cases/c1"_s))),
              u"permission-denied"_s);
    EXPECT_EQ(codeOf(stranger.call(database, u"get"_s, pathArgs(u"cases/missing"_s))),
              u"permission-denied"_s);
    EXPECT_EQ(codeOf(stranger.call(database, u"get"_s, pathArgs(u"versions/v1"_s))),
              u"permission-denied"_s);
    EXPECT_EQ(codeOf(stranger.call(database, u"update"_s,
                                   setArgs(u"cases/c1"_s, ValueMap{{u"open"_s, false}}))),
              u"permission-denied"_s);
    EXPECT_EQ(codeOf(stranger.call(database, u"update"_s,
                                   setArgs(u"cases/missing"_s, ValueMap{{u"open"_s, false}}))),
              u"permission-denied"_s);
    const Frame query =
        stranger.call(database, u"query"_s, queryArgs(u"versions"_s, u"caseId"_s, u"c1"_s));
    ASSERT_EQ(codeOf(query), u"ok"_s);
    EXPECT_EQ(documentCount(query), 0);
    EXPECT_EQ(codeOf(stranger.call(storage, u"beginDownload"_s, pathArgs(u"Root/c1/v1/doc.enc"_s))),
              u"permission-denied"_s);
    EXPECT_EQ(codeOf(stranger.call(storage, u"beginUpload"_s, pathArgs(u"Root/c1/v1/x.enc"_s))),
              u"permission-denied"_s);

    // A live query on the case's versions stays empty for the stranger, also after a change.
    const qint64 stream = stranger.nextId();
    stranger.send(Frame::listen(stream, database, u"query"_s,
                                queryArgs(u"versions"_s, u"caseId"_s, u"c1"_s)));
    auto first = stranger.next(stream);
    ASSERT_TRUE(first);
    EXPECT_EQ(documentCount(*first), 0);
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s,
                                setArgs(u"versions/v2"_s, ValueMap{{u"caseId"_s, u"c1"_s}}))),
              u"ok"_s);
    EXPECT_FALSE(stranger.next(stream, 600));

    // Failed downloads hold no transfer open.
    for (int i = 0; i < 2 * qv::server::StorageHandler::maxTransfers; ++i)
        EXPECT_EQ(codeOf(owner.call(storage, u"beginDownload"_s, pathArgs(u"Root/c1/v1/none"_s))),
                  u"object-not-found"_s);

    // The owner sees both, downloads the object whole.
    const Frame mine =
        owner.call(database, u"query"_s, queryArgs(u"versions"_s, u"caseId"_s, u"c1"_s));
    EXPECT_EQ(documentCount(mine), 2);
    const Frame begun = owner.call(storage, u"beginDownload"_s, pathArgs(u"Root/c1/v1/doc.enc"_s));
    ASSERT_EQ(codeOf(begun), u"ok"_s);
    EXPECT_EQ(begun.value.toMap().value(u"size"_s).toInt(), 3 * 1024 * 1024 + 5);
    QByteArray downloaded;
    for (int i = 0; i < 10; ++i) {
        const Frame chunk =
            owner.call(storage, u"downloadChunk"_s,
                       ValueMap{{u"transfer"_s, begun.value.toMap().value(u"transfer"_s)}});
        ASSERT_EQ(codeOf(chunk), u"ok"_s);
        downloaded += chunk.value.toMap().value(u"bytes"_s).toBytes();
        if (chunk.value.toMap().value(u"done"_s).toBool())
            break;
    }
    EXPECT_EQ(downloaded, QByteArray(3 * 1024 * 1024 + 5, 'q'));
}

TEST(ServerProtocol, GuestRecordsAndMailLinks)
{
    TestServer server;
    FrameClient member(server);
    member.signUp(u"member@example.org"_s);
    const Frame guest = member.call(auth, u"createUser"_s,
                                    ValueMap{{u"email"_s, u"guest@example.org"_s},
                                             {u"password"_s, u"guest12"_s},
                                             {u"signIn"_s, false}});
    ASSERT_EQ(codeOf(guest), u"ok"_s);
    EXPECT_FALSE(guest.value.toMap().contains(u"token"_s));
    const QString guestUid =
        guest.value.toMap().value(u"user"_s).toMap().value(u"uid"_s).toString();
    EXPECT_EQ(codeOf(member.call(database, u"set"_s,
                                 setArgs(u"users/"_s + guestUid, ValueMap{{u"guest"_s, true}}))),
              u"ok"_s);
    EXPECT_EQ(codeOf(member.call(auth, u"sendEmailVerification"_s, ValueMap{{u"uid"_s, guestUid}})),
              u"ok"_s);

    FrameClient other(server);
    other.signUp(u"other@example.org"_s);
    EXPECT_EQ(codeOf(other.call(database, u"set"_s,
                                setArgs(u"users/"_s + guestUid, ValueMap{{u"guest"_s, false}}))),
              u"permission-denied"_s);
    EXPECT_EQ(codeOf(other.call(auth, u"deleteUser"_s, ValueMap{{u"uid"_s, guestUid}})),
              u"requires-recent-login"_s);

    // The verification link, opened, verifies the guest's address.
    const QStringList mails = server.mailBodies();
    ASSERT_EQ(mails.size(), 1);
    const qsizetype start = mails.first().indexOf(u"http"_s);
    const QUrl link(mails.first().mid(start).section(QLatin1Char('\n'), 0, 0).trimmed());
    EXPECT_TRUE(link.toString().startsWith(server.server().mailLinkUrl().toString()));
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(link));
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    const auto verified = server.backend().accounts->account(guestUid);
    ASSERT_TRUE(verified);
    EXPECT_TRUE(verified->emailVerified);
}
