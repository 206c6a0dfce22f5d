/*
 * Simulates one user of the server over a WebSocket. It connects and signs in, opens live queries
 * on its open cases and on the current version of one case, then repeats weighted random actions
 * until a deadline. Along the way it records call latencies, errors and how long other users'
 * writes take to reach it. Each request carries a new id; a coroutine awaits its answer through
 * answerTo(), and receive() or dropped() hand the matching frame back through resume(), with one
 * awaited id tracked at a time. Live queries sit in four numbered slots, for open cases, the
 * case's versions, its documents and its recipients, each mapped to a stream id.
 */
#include "loadclient.h"

#include "loadworld.h"

#include <QCoroTimer>
#include <QWebSocket>
#include <backend/database/abstractdocumentstore.h>
#include <chrono>
#include <cmath>
#include <value/timestamp.h>

namespace qv::bench {

namespace {

const QString databaseChannel = QStringLiteral("quorvel/database");
const QString authChannel = QStringLiteral("quorvel/auth");
const QString storageChannel = QStringLiteral("quorvel/storage");

struct Condition
{
    const char *field;
    const char *op;
    Value value;
};

// Builds a query value: the collection name plus a "where" list holding one field/op/value map per
// condition, in the order given.
Value queryOf(const QString &collection, std::initializer_list<Condition> conditions)
{
    ValueList where;
    for (const Condition &condition : conditions)
        where.append(ValueMap{{QStringLiteral("field"), QString::fromLatin1(condition.field)},
                              {QStringLiteral("op"), QString::fromLatin1(condition.op)},
                              {QStringLiteral("value"), condition.value}});
    return ValueMap{{QStringLiteral("collection"), collection}, {QStringLiteral("where"), where}};
}

ValueList docsOf(const Value &result)
{
    return result.toMap().value(QStringLiteral("docs")).toList();
}

Timestamp wallNow()
{
    return Timestamp::fromDateTime(QDateTime::currentDateTimeUtc());
}

// A working day's actions in proportion: people open and read far more than they send, and
// sign in about once a day.
enum class Action
{
    OpenCase,
    MarkRead,
    Search,
    SendVersion,
    SignIn
};
// The weights add up to 100, so each is the percent chance of its action in work().
constexpr struct
{
    Action action;
    int weight;
} actionWeights[] = {{Action::OpenCase, 45},
                     {Action::MarkRead, 25},
                     {Action::Search, 19},
                     {Action::SendVersion, 10},
                     {Action::SignIn, 1}};

// Size of each uploaded document in bytes; it is a multiple of 4 because upload() fills it as
// 32-bit words.
constexpr int documentBytes = 2048;

} // namespace

LoadClient::LoadClient(Setup setup, LoadFigures &figures, LoadProgress &progress, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_figures(figures)
    , m_progress(progress)
    , m_random(m_setup.seed)
{}

LoadClient::~LoadClient() = default;

const QString &LoadClient::uid() const
{
    return m_setup.world->user(m_setup.user).uid;
}

LoadClient::Answer LoadClient::answerTo(qint64 id)
{
    // Records which frame id should wake the suspended coroutine: 0 stands for the socket's
    // connection, a positive id for a call or listen, and -1 for nothing awaited.
    m_waitingId = id;
    return Answer{this};
}

void LoadClient::resume(backend::Frame frame)
{
    m_answer = std::move(frame);
    // The id is cleared and the waiter taken before resuming, because the resumed coroutine may
    // send another request and await it at once.
    m_waitingId = -1;
    if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

void LoadClient::dropped()
{
    // A disconnect or error signal that comes after the link is already down is ignored. The
    // exception is while the connection itself is still awaited (id 0), so that a failed connect
    // still resumes signIn().
    if (!m_connected && m_waitingId != 0)
        return;
    m_connected = false;
    // Losses after close() are expected and are not counted as errors.
    if (!m_closing)
        m_figures.addError(QStringLiteral("connection lost"));
    // An awaited request gets a made-up error frame, so its coroutine goes on instead of waiting
    // forever.
    if (m_waitingId >= 0)
        resume(backend::Frame::error(m_waitingId, QStringLiteral("connection-lost"), {}));
}

QCoro::Task<> LoadClient::signIn()
{
    // The socket is this client's child and lives on the client's thread.
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setSslConfiguration(m_setup.tls);
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_connected = true;
        // Wakes signIn() with an empty reply; m_connected, set just before, is what signIn()
        // checks.
        if (m_waitingId == 0)
            resume(backend::Frame::reply(0, {}));
    });
    connect(m_socket, &QWebSocket::disconnected, this, &LoadClient::dropped);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &LoadClient::dropped);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &LoadClient::receive);
    m_socket->open(m_setup.url);
    // Resumes on connection or on failure, and only m_connected tells which.
    co_await answerTo(0);
    // Either failure counts once in progress.failed. A client left unconnected returns early from
    // every later step.
    if (!m_connected || !co_await signInCall()) {
        ++m_progress.failed;
        co_return;
    }
    ++m_progress.signedIn;
}

QCoro::Task<bool> LoadClient::signInCall()
{
    const LoadWorld::User &user = m_setup.world->user(m_setup.user);
    const ValueMap arguments{{QStringLiteral("email"), user.email},
                             {QStringLiteral("password"), LoadWorld::password()}};
    const std::optional<Value> answer =
        co_await call(authChannel, QStringLiteral("signIn"), arguments);
    co_return answer.has_value();
}

QCoro::Task<> LoadClient::listen()
{
    if (!m_connected)
        co_return;
    const Value cases = casesQuery();
    // Slot 0 watches this user's open cases; its first event fills m_cases, from which a case is
    // then picked.
    const bool watching = co_await watch(0, cases);
    const QString caseId = pickCase();
    if (!watching || caseId.isEmpty()) {
        ++m_progress.failed;
        co_return;
    }
    co_await watchVersion(caseId, m_cases.value(caseId).first);
    // Counts as listening only when all three version streams answered, since watch() clears a
    // slot when it fails.
    if (m_slots[1] && m_slots[2] && m_slots[3])
        ++m_progress.listening;
    else
        ++m_progress.failed;
}

QCoro::Task<> LoadClient::work(qint64 untilMicros)
{
    int total = 0;
    for (const auto &entry : actionWeights)
        total += entry.weight;
    while (m_connected && steadyMicros() < untilMicros) {
        // pick falls in [0, 100), and the loop subtracts weights until one exceeds what remains.
        // For example, 72 passes OpenCase (72−45=27) and MarkRead (27−25=2) and lands on Search.
        int pick = int(m_random.bounded(total));
        Action action = Action::OpenCase;
        for (const auto &entry : actionWeights) {
            if (pick < entry.weight) {
                action = entry.action;
                break;
            }
            pick -= entry.weight;
        }
        switch (action) {
        case Action::OpenCase:
            co_await openCase();
            break;
        case Action::MarkRead:
            co_await markRead();
            break;
        case Action::Search:
            co_await search();
            break;
        case Action::SendVersion:
            co_await sendVersion();
            break;
        case Action::SignIn:
            co_await signInCall();
            break;
        }
        if (m_setup.thinkMs > 0) {
            // An exponential pause with mean thinkMs, capped at ten times that. With thinkMs 1000
            // and a draw of 0.5, −ln 0.5 × 1000 ≈ 693 ms.
            const double pause = -std::log(1.0 - m_random.generateDouble()) * m_setup.thinkMs;
            co_await QCoro::sleepFor(
                std::chrono::milliseconds(qint64(std::min(pause, 10.0 * m_setup.thinkMs))));
        }
    }
    // Reached when the deadline passes or the connection is down.
    ++m_progress.finished;
}

void LoadClient::close()
{
    // Set before abort() so that the resulting disconnect is not recorded as a lost connection.
    m_closing = true;
    if (m_socket)
        m_socket->abort();
}

void LoadClient::receive(const QByteArray &message)
{
    std::optional<backend::Frame> frame = backend::Frame::decode(message);
    if (!frame) {
        m_figures.addError(QStringLiteral("undecodable frame"));
        return;
    }
    const qint64 id = frame->id;
    const auto stream = m_streams.find(id);
    switch (frame->type) {
    // Every event updates the stream's figures. Only the first event of a stream answers the
    // watch() awaiting it; later ones are pushes.
    case backend::Frame::Type::Event:
        if (stream == m_streams.end())
            return;
        noteEvent(stream->second, frame->value);
        if (!std::exchange(stream->second.answered, true) && id == m_waitingId)
            resume(std::move(*frame));
        return;
    case backend::Frame::Type::Reply:
        if (id == m_waitingId)
            resume(std::move(*frame));
        return;
    // An error for a stream nobody awaits ends that live query: its slot is freed, and later
    // events for the id are ignored.
    case backend::Frame::Type::Error:
        if (id == m_waitingId) {
            resume(std::move(*frame));
        } else if (stream != m_streams.end()) {
            m_figures.addError(QStringLiteral("live query: ") + frame->code);
            m_slots[stream->second.slot] = 0;
            m_streams.erase(stream);
        } else {
            m_figures.addError(frame->code);
        }
        return;
    default:
        return;
    }
}

void LoadClient::noteEvent(Stream &stream, const Value &result)
{
    const qint64 now = steadyMicros();
    const ValueList docs = docsOf(result);
    // The cases stream rebuilds m_cases from each event's docs, so a case missing from an event is
    // no longer picked.
    if (stream.slot == 0)
        m_cases.clear();
    for (const Value &doc : docs) {
        const ValueMap &document = doc.toMap();
        const QString id = document.value(QStringLiteral("id")).toString();
        const ValueMap &data = document.value(QStringLiteral("data")).toMap();
        // stamp is the writer's steadyMicros() at the time of the write, added by stamped().
        const qint64 stamp = data.value(QStringLiteral("stamp")).toInt();
        if (stamp > 0) {
            qint64 &seen = stream.seenStamps[id];
            // Each document counts once per new stamp: with seen at 0, stamp 5000 records a
            // delivery and sets seen to 5000, and a repeat of 5000 records nothing.
            if (stamp > seen) {
                // Only writes made after the stream began and by other users count, so the initial
                // snapshot and the client's own echoes are left out of delivery times.
                if (stamp >= stream.startMicros &&
                    data.value(QStringLiteral("by")).toString() != uid())
                    m_figures.addDelivery(now, now - stamp);
                seen = stamp;
            }
        }
        if (stream.slot == 0) {
            QStringList participants;
            for (const Value &participant : data.value(QStringLiteral("participants")).toList())
                participants.append(participant.toString());
            // Keeps, for each case, its last version id and the participant uids.
            m_cases.insert(id,
                           {data.value(QStringLiteral("lastVersion")).toString(), participants});
        }
    }
}

QCoro::Task<std::optional<Value>> LoadClient::call(const QString &channel, const QString &method,
                                                   Value arguments)
{
    if (!m_connected)
        co_return std::nullopt;
    // Ids come from one counter shared with watch(), so no call and stream share an id.
    const qint64 id = ++m_nextId;
    const qint64 start = steadyMicros();
    m_socket->sendBinaryMessage(backend::Frame::call(id, channel, method, arguments).encode());
    // Suspends until receive() sees a frame with this id or dropped() makes one.
    const backend::Frame answer = co_await answerTo(id);
    const qint64 end = steadyMicros();
    // Latency from send to answer is recorded only for replies. Anything else, including the
    // made-up connection-lost error, is counted as an error under the method's name.
    if (answer.type == backend::Frame::Type::Reply) {
        m_figures.addCall(end, end - start);
        co_return answer.value;
    }
    m_figures.addError(method + QStringLiteral(": ") + answer.code);
    co_return std::nullopt;
}

QCoro::Task<std::optional<Value>> LoadClient::database(const QString &method, Value arguments)
{
    // Not a coroutine itself: it returns call()'s task, which the caller awaits.
    return call(databaseChannel, method, std::move(arguments));
}

ValueMap LoadClient::stamped(ValueMap data) const
{
    // Adds the fields that noteEvent() reads on other clients: the send time and this user's uid.
    data.insert(QStringLiteral("stamp"), steadyMicros());
    data.insert(QStringLiteral("by"), uid());
    return data;
}

QCoro::Task<bool> LoadClient::write(const QString &method, const QString &path, ValueMap data)
{
    const ValueMap arguments{{QStringLiteral("path"), path},
                             {QStringLiteral("data"), stamped(std::move(data))}};
    const std::optional<Value> answer = co_await database(method, arguments);
    co_return answer.has_value();
}

QCoro::Task<bool> LoadClient::watch(int slot, Value query)
{
    // A slot holds one stream. The old one is first forgotten locally, so receive() drops its late
    // events, and it is cancelled on the server only while connected.
    if (const qint64 old = std::exchange(m_slots[slot], 0)) {
        m_streams.erase(old);
        if (m_connected)
            m_socket->sendBinaryMessage(backend::Frame::cancel(old).encode());
    }
    if (!m_connected)
        co_return false;
    const qint64 id = ++m_nextId;
    const qint64 start = steadyMicros();
    // Registered before sending so that the first event finds its stream; answered set to false
    // lets that event resume this call.
    m_streams[id] = Stream{slot, start, {}, false};
    m_slots[slot] = id;
    m_socket->sendBinaryMessage(
        backend::Frame::listen(id, databaseChannel, QStringLiteral("query"), query).encode());
    const backend::Frame answer = co_await answerTo(id);
    const qint64 end = steadyMicros();
    // Success means the first event arrived. A reply or error frame for the id counts as failure
    // and frees the slot.
    if (answer.type == backend::Frame::Type::Event) {
        m_figures.addCall(end, end - start);
        co_return true;
    }
    m_figures.addError(QStringLiteral("listen: ") + answer.code);
    m_streams.erase(id);
    m_slots[slot] = 0;
    co_return false;
}

QCoro::Task<> LoadClient::watchVersion(const QString &caseId, const QString &versionId)
{
    // Watches the case's versions visible to this user, plus the documents and non-sender
    // recipients of the given version, in slots 1 to 3. Each watch replaces what its slot held
    // before.
    const Value versions =
        queryOf(QStringLiteral("versions"),
                {{"caseId", "==", caseId}, {"participants", "array-contains", uid()}});
    const Value documents =
        queryOf(QStringLiteral("versiondocuments"), {{"versionId", "==", versionId}});
    const Value recipients = queryOf(QStringLiteral("versionusers"),
                                     {{"versionId", "==", versionId}, {"sender", "==", false}});
    co_await watch(1, versions);
    co_await watch(2, documents);
    co_await watch(3, recipients);
}

Value LoadClient::casesQuery() const
{
    return queryOf(QStringLiteral("cases"),
                   {{"participants", "array-contains", uid()}, {"open", "==", true}});
}

QString LoadClient::pickCase()
{
    // Empty when no case is known, which callers treat as nothing to do.
    if (m_cases.isEmpty())
        return {};
    const QStringList ids = m_cases.keys();
    return ids[int(m_random.bounded(int(ids.size())))];
}

QCoro::Task<> LoadClient::openCase()
{
    const QString caseId = pickCase();
    if (caseId.isEmpty())
        co_return;
    // The version id is taken before the await, from the case list as it stood then.
    const QString versionId = m_cases.value(caseId).first;
    const ValueMap read{{QStringLiteral("path"), QString(QStringLiteral("cases/") + caseId)}};
    // Reads the case, and only if that succeeds moves the three version watches to it.
    if (co_await database(QStringLiteral("get"), read))
        co_await watchVersion(caseId, versionId);
}

QCoro::Task<> LoadClient::markRead()
{
    const Value unreadQuery =
        queryOf(QStringLiteral("versionusers"), {{"userId", "==", uid()}, {"read", "==", false}});
    const std::optional<Value> unread = co_await database(QStringLiteral("query"), unreadQuery);
    if (!unread)
        co_return;
    const ValueList docs = docsOf(*unread);
    // Marks at most the first two unread entries, stopping at the first failed write.
    for (qsizetype i = 0; i < docs.size() && i < 2; ++i) {
        const QString path = QStringLiteral("versionusers/") +
                             docs[i].toMap().value(QStringLiteral("id")).toString();
        const ValueMap changes{{QStringLiteral("read"), true},
                               {QStringLiteral("received"), wallNow()}};
        if (!co_await write(QStringLiteral("update"), path, changes))
            co_return;
    }
}

QCoro::Task<> LoadClient::search()
{
    const Value candidates = casesQuery();
    const std::optional<Value> cases = co_await database(QStringLiteral("query"), candidates);
    if (!cases)
        co_return;
    ValueList caseIds;
    for (const Value &doc : docsOf(*cases))
        caseIds.append(doc.toMap().value(QStringLiteral("id")));
    if (caseIds.isEmpty())
        co_return;
    const QStringList collections{QStringLiteral("versions"), QStringLiteral("versionusers"),
                                  QStringLiteral("versiondocuments")};
    for (const QString &collection : collections) {
        // Runs one "in" query per collection over all the user's open case ids, stopping at the
        // first failure.
        const Value byCase = queryOf(collection, {{"caseId", "in", caseIds}});
        if (!co_await database(QStringLiteral("query"), byCase))
            co_return;
    }
}

QCoro::Task<bool> LoadClient::upload(const QString &name)
{
    const ValueMap begin{{QStringLiteral("path"), name}};
    // A three-call upload: begin returns a transfer value that the chunk and finish calls send
    // back.
    const std::optional<Value> begun =
        co_await call(storageChannel, QStringLiteral("beginUpload"), begin);
    if (!begun)
        co_return false;
    QByteArray bytes(documentBytes, Qt::Uninitialized);
    // 2048 random bytes, filled as 512 32-bit words.
    m_random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), documentBytes / 4);
    const Value transfer = begun->toMap().value(QStringLiteral("transfer"));
    const ValueMap chunk{{QStringLiteral("transfer"), transfer}, {QStringLiteral("bytes"), bytes}};
    if (!co_await call(storageChannel, QStringLiteral("uploadChunk"), chunk))
        co_return false;
    const ValueMap finish{{QStringLiteral("transfer"), transfer}};
    const std::optional<Value> done =
        co_await call(storageChannel, QStringLiteral("finishUpload"), finish);
    co_return done.has_value();
}

QCoro::Task<> LoadClient::sendVersion()
{
    // The calls of starting a new version with two documents and then sending it.
    const QString caseId = pickCase();
    if (caseId.isEmpty())
        co_return;
    // Participant uids from the last cases event; each one gets a recipient entry.
    const QStringList participants = m_cases.value(caseId).second;
    const QString casePath = QStringLiteral("cases/") + caseId;
    const QString email = m_setup.world->user(m_setup.user).email;
    // The case is locked for this user first and unlocked only by the final write.
    const ValueMap lock{{QStringLiteral("locked"), true}, {QStringLiteral("lockOwner"), email}};
    if (!co_await write(QStringLiteral("update"), casePath, lock))
        co_return;
    const QString versionId = backend::AbstractDocumentStore::newId();
    const QString versionPath = QStringLiteral("versions/") + versionId;
    const ValueMap draft{{QStringLiteral("caseId"), caseId},
                         {QStringLiteral("name"), email},
                         {QStringLiteral("published"), wallNow()},
                         {QStringLiteral("draft"), true},
                         {QStringLiteral("participants"), QStringList{uid()}}};
    // The version starts as a draft visible to the sender alone.
    if (!co_await write(QStringLiteral("set"), versionPath, draft))
        co_return;
    QList<std::pair<QString, bool>> recipients;
    for (const QString &participant : participants) {
        const QString id = backend::AbstractDocumentStore::newId();
        // The sender's own entry is marked read from the start.
        const bool sender = participant == uid();
        recipients.append({id, sender});
        const ValueMap recipient{{QStringLiteral("userId"), participant},
                                 {QStringLiteral("caseId"), caseId},
                                 {QStringLiteral("versionId"), versionId},
                                 {QStringLiteral("sender"), sender},
                                 {QStringLiteral("read"), sender},
                                 {QStringLiteral("received"), wallNow()},
                                 {QStringLiteral("status"), 1}};
        if (!co_await write(QStringLiteral("set"), QStringLiteral("versionusers/") + id, recipient))
            co_return;
    }
    // Two documents: each is written, uploaded under Root/case/version/document and then updated
    // with its reference.
    for (int d = 0; d < 2; ++d) {
        const QString id = backend::AbstractDocumentStore::newId();
        const QString path = QStringLiteral("versiondocuments/") + id;
        const ValueMap document{{QStringLiteral("caseId"), caseId},
                                {QStringLiteral("versionId"), versionId},
                                {QStringLiteral("name"), QStringLiteral("document %1").arg(d)},
                                {QStringLiteral("extension"), QStringLiteral("txt")},
                                {QStringLiteral("status"), 1}};
        if (!co_await write(QStringLiteral("set"), path, document))
            co_return;
        const QString reference = QStringLiteral("Root/%1/%2/%3").arg(caseId, versionId, id);
        if (!co_await upload(reference))
            co_return;
        const ValueMap uploaded{{QStringLiteral("reference"), reference},
                                {QStringLiteral("lastUpdated"), wallNow()},
                                {QStringLiteral("created"), wallNow()}};
        if (!co_await write(QStringLiteral("update"), path, uploaded))
            co_return;
    }
    // Sets read again on every recipient, and sets received on the sender's entry only.
    for (const auto &[id, sender] : std::as_const(recipients)) {
        ValueMap changes;
        changes.insert(QStringLiteral("read"), sender);
        if (sender)
            changes.insert(QStringLiteral("received"), wallNow());
        if (!co_await write(QStringLiteral("update"), QStringLiteral("versionusers/") + id,
                            changes))
            co_return;
    }
    // Publishing widens the version to all participants; then the case points at it and is
    // unlocked. Any failed write before this point stops the sequence, leaving the later steps
    // undone.
    const ValueMap published{{QStringLiteral("published"), wallNow()},
                             {QStringLiteral("draft"), false},
                             {QStringLiteral("participants"), participants}};
    if (!co_await write(QStringLiteral("update"), versionPath, published))
        co_return;
    const ValueMap sent{{QStringLiteral("updated"), wallNow()},
                        {QStringLiteral("lastVersion"), versionId},
                        {QStringLiteral("participants"), participants},
                        {QStringLiteral("locked"), false}};
    co_await write(QStringLiteral("update"), casePath, sent);
}

} // namespace qv::bench
