#include "servertestsupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QSslSocket>
#include <QThreadPool>
#include <backend/auth/authstore.h>
#include <backend/auth/mailoutbox.h>
#include <backend/database/documentstore.h>
#include <backend/storage/objectstore.h>
#include <backendtestenvironment.h>
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <server/clientconnection.h>
#include <server/framesession.h>
#include <server/quorvelserver.h>
#include <server/servercontext.h>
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

/// Objects whose removal waits until released, so that calls on them stay out for as long as a
/// test needs.
class HeldObjectStore : public qv::backend::AbstractObjectStore
{
public:
    explicit HeldObjectStore(const QString &folder)
        : m_objects(folder)
    {}

    bool exists(const QString &name) const override { return m_objects.exists(name); }
    qv::backend::Result<void> upload(const QString &name, const QString &localFile) const override
    {
        return m_objects.upload(name, localFile);
    }
    qv::backend::Result<void> download(const QString &name, const QString &localFile) const override
    {
        return m_objects.download(name, localFile);
    }
    qv::backend::Result<void> remove(const QString &name) const override
    {
        m_released.acquire();
        return m_objects.remove(name);
    }
    void release(int removals) const { m_released.release(removals); }

private:
    qv::backend::ObjectStore m_objects;
    mutable QSemaphore m_released;
};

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
    qv::test::RawWebSocket idle(server);
    ASSERT_TRUE(idle.isOpen());
    // From here on the client takes almost nothing off the wire.
    idle.socket().setReadBufferSize(1);
    FrameClient other(server);
    ASSERT_EQ(server.server().connectionCount(), 2);
    const QByteArray query =
        Frame::call(1, database, u"query"_s, ValueMap{{u"collection"_s, u"products"_s}}).encode();
    for (int i = 0; i < 40; ++i)
        idle.sendFrame(query);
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
    const QString strangerUid = stranger.signUp(u"eve@example.org"_s);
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
    // A query over several cases at once gives the records of the stranger's own case only.
    ASSERT_EQ(codeOf(stranger.call(
                  database, u"set"_s,
                  setArgs(u"cases/c9"_s, ValueMap{{u"participants"_s, ValueList{strangerUid}}}))),
              u"ok"_s);
    ASSERT_EQ(codeOf(stranger.call(database, u"set"_s,
                                   setArgs(u"versions/v9"_s, ValueMap{{u"caseId"_s, u"c9"_s}}))),
              u"ok"_s);
    const ValueMap across{
        {u"collection"_s, u"versions"_s},
        {u"where"_s,
         ValueList{ValueMap{{u"field"_s, u"caseId"_s},
                            {u"op"_s, u"in"_s},
                            {u"value"_s, ValueList{u"c1"_s, u"c9"_s, u"missing"_s, u"c/1"_s}}}}}};
    const Frame acrossCases = stranger.call(database, u"query"_s, across);
    ASSERT_EQ(codeOf(acrossCases), u"ok"_s);
    EXPECT_EQ(documentCount(acrossCases), 1);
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

TEST(ServerProtocol, ALiveQueryStopsShowingACaseToSomeoneTakenOffIt)
{
    TestServer server;
    FrameClient owner(server);
    FrameClient member(server);
    const QString ownerUid = owner.signUp(u"owner@example.org"_s);
    const QString memberUid = member.signUp(u"member@example.org"_s);
    const auto caseWith = [](const ValueList &participants) {
        return ValueMap{{u"open"_s, true}, {u"participants"_s, participants}};
    };
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s,
                                setArgs(u"cases/c1"_s, caseWith({ownerUid, memberUid})))),
              u"ok"_s);
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s,
                                setArgs(u"versions/v1"_s, ValueMap{{u"caseId"_s, u"c1"_s}}))),
              u"ok"_s);
    const qint64 stream = member.nextId();
    member.send(Frame::listen(stream, database, u"query"_s,
                              queryArgs(u"versions"_s, u"caseId"_s, u"c1"_s)));
    const auto docsOf = [](const std::optional<Frame> &event) {
        return event && event->type == Frame::Type::Event
                   ? event->value.toMap().value(u"docs"_s).toList().size()
                   : qsizetype(-1);
    };
    ASSERT_EQ(docsOf(member.next(stream)), 1);

    // The checks of later deliveries read the case as it is then.
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s, setArgs(u"cases/c1"_s, caseWith({ownerUid})))),
              u"ok"_s);
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s,
                                setArgs(u"versions/v2"_s, ValueMap{{u"caseId"_s, u"c1"_s}}))),
              u"ok"_s);
    EXPECT_EQ(docsOf(member.next(stream)), 0);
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

TEST(ServerProtocol, HostileFramesGuessedAndRevokedTokensGetNoAccess)
{
    TestServer server(TestServer::Options{{}, [](qv::server::ServerSettings &settings) {
                                              settings.sessionCheckMs = 0;
                                              settings.maxUploadBytes = Frame::chunkSize + 10;
                                          }});
    FrameClient owner(server);
    const QString ownerUid = owner.signUp(u"own@example.org"_s);
    const ValueMap caseData{{u"caseId"_s, u"c1"_s}, {u"participants"_s, ValueList{ownerUid}}};
    ASSERT_EQ(codeOf(owner.call(database, u"set"_s, setArgs(u"cases/c1"_s, caseData))), u"ok"_s);

    // Out of order and out of place: frames only a server sends, streams and transfers that were
    // never opened, a stream id used twice, arguments of the wrong shape.
    FrameClient hostile(server);
    for (const Frame &frame : {Frame::reply(5, Value(1)), Frame::event(6, {}), Frame::end(7),
                               Frame::error(8, u"x"_s, u"y"_s)}) {
        hostile.send(frame);
        const auto answer = hostile.next(frame.id);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->code, u"invalid-argument"_s);
    }
    hostile.send(Frame::cancel(77));
    const auto callCode = [&](const QString &channel, const QString &method, const Value &args) {
        return codeOf(hostile.call(channel, method, args));
    };
    EXPECT_EQ(callCode(storage, u"uploadChunk"_s,
                       ValueMap{{u"transfer"_s, 99}, {u"bytes"_s, QByteArray("x")}}),
              u"invalid-argument"_s);
    EXPECT_EQ(callCode(storage, u"downloadChunk"_s, ValueMap{{u"transfer"_s, 1}}),
              u"invalid-argument"_s);
    EXPECT_EQ(callCode(storage, u"finishUpload"_s, ValueMap{{u"transfer"_s, u"1"_s}}),
              u"invalid-argument"_s);
    EXPECT_EQ(callCode(database, u"get"_s, ValueList{u"cases/c1"_s}), u"invalid-argument"_s);
    EXPECT_EQ(callCode(database, u"query"_s, ValueMap{{u"collection"_s, 5}}),
              u"invalid-argument"_s);
    const qint64 refusedStream = hostile.nextId();
    hostile.send(
        Frame::listen(refusedStream, database, u"query"_s, queryArgs(u"cases"_s, u"caseId"_s, 1)));
    const qint64 authStream = hostile.nextId();
    hostile.send(Frame::listen(authStream, auth, u"signIn"_s, {}));
    EXPECT_EQ(codeOf(*hostile.next(refusedStream)), u"permission-denied"_s);
    EXPECT_EQ(codeOf(*hostile.next(authStream)), u"unimplemented"_s);

    // Guessed tokens, of every length, open nothing.
    for (int size : {0, 1, 31, 32, 33, 64, 32, 32}) {
        QByteArray guess(size, '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(guess.data()), size);
        EXPECT_EQ(callCode(auth, u"resume"_s, ValueMap{{u"token"_s, guess}}),
                  u"user-token-expired"_s);
    }
    EXPECT_EQ(callCode(auth, u"resume"_s, ValueMap{{u"token"_s, u"text"_s}}),
              u"user-token-expired"_s);
    EXPECT_EQ(callCode(database, u"get"_s, pathArgs(u"cases/c1"_s)), u"permission-denied"_s);

    // A token taken over by another connection works until its owner signs out; then neither
    // the open connection nor a replay of the token reaches anything, and its live query ends.
    const QByteArray token =
        owner
            .call(auth, u"signIn"_s,
                  ValueMap{{u"email"_s, u"own@example.org"_s}, {u"password"_s, u"secret1"_s}})
            .value.toMap()
            .value(u"token"_s)
            .toBytes();
    ASSERT_EQ(callCode(auth, u"resume"_s, ValueMap{{u"token"_s, token}}), u"ok"_s);
    EXPECT_EQ(callCode(database, u"get"_s, pathArgs(u"cases/c1"_s)), u"ok"_s);
    const qint64 watch = hostile.nextId();
    hostile.send(Frame::listen(watch, database, u"query"_s,
                               queryArgs(u"cases"_s, u"participants"_s, ownerUid)));
    ASSERT_TRUE(hostile.next(watch));
    hostile.send(Frame::listen(watch, database, u"query"_s,
                               queryArgs(u"cases"_s, u"participants"_s, ownerUid)));
    EXPECT_EQ(codeOf(*hostile.next(watch)), u"invalid-argument"_s);
    ASSERT_EQ(codeOf(owner.call(auth, u"signOut"_s, {})), u"ok"_s);
    EXPECT_EQ(callCode(database, u"get"_s, pathArgs(u"cases/c1"_s)), u"permission-denied"_s);
    const auto ended = hostile.next(watch);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, u"permission-denied"_s);
    FrameClient replay(server);
    EXPECT_EQ(codeOf(replay.call(auth, u"resume"_s, ValueMap{{u"token"_s, token}})),
              u"user-token-expired"_s);

    // An upload past the server's limit is refused with a clear error and leaves nothing.
    FrameClient uploader(server);
    const QString uploaderUid = uploader.signUp(u"up@example.org"_s);
    ASSERT_EQ(codeOf(uploader.call(
                  database, u"set"_s,
                  setArgs(u"cases/c2"_s, ValueMap{{u"caseId"_s, u"c2"_s},
                                                  {u"participants"_s, ValueList{uploaderUid}}}))),
              u"ok"_s);
    const Frame begun = uploader.call(storage, u"beginUpload"_s, pathArgs(u"Root/c2/v1/big"_s));
    ASSERT_EQ(codeOf(begun), u"ok"_s);
    const Value transfer = begun.value.toMap().value(u"transfer"_s);
    const auto chunk = [&](qsizetype size) {
        return uploader.call(
            storage, u"uploadChunk"_s,
            ValueMap{{u"transfer"_s, transfer}, {u"bytes"_s, QByteArray(size, 'u')}});
    };
    EXPECT_EQ(codeOf(chunk(Frame::chunkSize)), u"ok"_s);
    const Frame refused = chunk(11);
    EXPECT_EQ(codeOf(refused), u"resource-exhausted"_s);
    EXPECT_TRUE(refused.message.contains(QString::number(Frame::chunkSize + 10)));
    EXPECT_EQ(
        codeOf(uploader.call(storage, u"finishUpload"_s, ValueMap{{u"transfer"_s, transfer}})),
        u"invalid-argument"_s);
    EXPECT_EQ(codeOf(uploader.call(storage, u"beginDownload"_s, pathArgs(u"Root/c2/v1/big"_s))),
              u"object-not-found"_s);
}

TEST(ServerProtocol, ACallRefusedAsOneTooManyAtOnceChangesNothing)
{
    BackendTestEnvironment::ensureApplication();
    QTemporaryDir folder;
    const auto objects = std::make_shared<HeldObjectStore>(folder.filePath(u"objects"_s));
    qv::server::HostedBackend hosted;
    hosted.documents = qv::backend::DocumentStore::open(folder.filePath(u"documents"_s));
    hosted.accounts = qv::backend::AuthStore::open(folder.filePath(u"accounts"_s));
    hosted.objects = objects;
    qv::server::ServerSettings settings;
    settings.stateFolder = folder.path();
    settings.outboxFolder = folder.filePath(u"outbox"_s);
    qv::server::ServerContext context(settings, hosted);
    context.setMailLinkUrl(QUrl(u"http://127.0.0.1:9/auth/action"_s));
    std::map<qint64, Frame> answers;
    qv::server::FrameSession session(context, u"127.0.0.1"_s, [&answers](const QByteArray &bytes) {
        if (auto frame = Frame::decode(bytes, nullptr, Frame::maxAnswerSize))
            answers[frame->id] = *frame;
    });
    session.receive(Frame::call(1, auth, u"createUser"_s,
                                ValueMap{{u"email"_s, u"held@example.org"_s},
                                         {u"password"_s, u"secret1"_s},
                                         {u"signIn"_s, true}})
                        .encode());
    ASSERT_EQ(codeOf(answers[1]), u"ok"_s);
    const QString uid =
        answers[1].value.toMap().value(u"user"_s).toMap().value(u"uid"_s).toString();
    hosted.documents->set(u"cases/c1"_s, ValueMap{{u"participants"_s, ValueList{uid}}});

    constexpr int calls = qv::server::FrameSession::maxPendingCalls + 1;
    QFile content(folder.filePath(u"content.bin"_s));
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.write("content");
    content.close();
    const auto nameOf = [](int i) {
        return u"Root/c1/v1/o%1.enc"_s.arg(i);
    };
    for (int i = 0; i < calls; ++i)
        ASSERT_TRUE(objects->upload(nameOf(i), content.fileName()));
    for (int i = 0; i < calls; ++i)
        session.receive(
            Frame::call(10 + i, storage, u"deleteObject"_s, pathArgs(nameOf(i))).encode());
    const qint64 refused = 10 + calls - 1;
    ASSERT_EQ(codeOf(answers[refused]), u"resource-exhausted"_s);
    // Nor does a mail go out for a call refused for the same reason.
    session.receive(Frame::call(100, auth, u"sendPasswordResetEmail"_s,
                                ValueMap{{u"email"_s, u"held@example.org"_s}})
                        .encode());
    ASSERT_EQ(codeOf(answers[100]), u"resource-exhausted"_s);
    EXPECT_TRUE(qv::backend::MailOutbox::atFolder(settings.outboxFolder).mails().isEmpty());

    objects->release(calls);
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return answers.size() == 2 + calls; }));
    EXPECT_EQ(codeOf(answers[10]), u"ok"_s);
    EXPECT_FALSE(objects->exists(nameOf(0)));
    EXPECT_TRUE(objects->exists(nameOf(calls - 1)));
}
