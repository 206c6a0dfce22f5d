#include "framesession.h"

#include "remotefailure.h"
#include "servercontext.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <backend/database/abstractdocumentstore.h>

namespace qv::server {

namespace {

const QString databaseChannel = QStringLiteral("quorvel/database");
const QString authChannel = QStringLiteral("quorvel/auth");
const QString storageChannel = QStringLiteral("quorvel/storage");

backend::Frame tooLargeForClient(qint64 id)
{
    return backend::Frame::error(
        id, QStringLiteral("resource-exhausted"),
        QStringLiteral("The answer is larger than %1 bytes.").arg(backend::Frame::maxAnswerSize));
}

bool isDatabaseRead(const backend::Frame &frame)
{
    return frame.type == backend::Frame::Type::Call && frame.channel == databaseChannel &&
           (frame.method == QLatin1String("get") || frame.method == QLatin1String("query"));
}

/// A client leaves a frame larger than it accepts unread, and its call would then wait for good:
/// such an answer becomes an error while its id is still known.
QByteArray fitForClient(qint64 id, QByteArray answer)
{
    if (answer.size() <= backend::Frame::maxAnswerSize)
        return answer;
    return tooLargeForClient(id).encode();
}

/// What a database call on another thread gives back to the server's thread: its reply frame,
/// encoded there too.
struct CallOutcome
{
    QByteArray reply;
    std::optional<backend::DatabaseError> failure;
};

} // namespace

FrameSession::FrameSession(ServerContext &context, const QString &peerAddress, Output output,
                           QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_output(std::move(output))
    , m_database(context)
    , m_auth(context)
    , m_storage(context)
{
    m_session.peerAddress = peerAddress;
    m_sessionChecked.start();
}

FrameSession::~FrameSession()
{
    close();
}

void FrameSession::close()
{
    m_closed = true;
    m_streams.clear();
    m_waiting.clear();
    m_waitingBytes = 0;
    m_callsOut.clear();
    m_writeOut = false;
}

void FrameSession::send(const backend::Frame &frame)
{
    sendEncoded(frame.encode());
}

void FrameSession::sendEncoded(const QByteArray &frame)
{
    if (!m_closed)
        m_output(frame);
}

void FrameSession::sendEvent(qint64 id, const Value &result)
{
    QByteArray event = backend::Frame::event(id, result).encode();
    if (event.size() <= backend::Frame::maxAnswerSize) {
        sendEncoded(event);
        return;
    }
    const backend::Frame refusal = tooLargeForClient(id);
    failStream(id, refusal.code, refusal.message);
}

void FrameSession::failStream(qint64 id, const QString &code, const QString &message)
{
    send(backend::Frame::error(id, code, message));
    QMetaObject::invokeMethod(
        this, [this, id] { m_streams.erase(id); }, Qt::QueuedConnection);
}

void FrameSession::refuse(const QString &code, const QString &reason)
{
    send(backend::Frame::error(0, code, reason));
}

void FrameSession::endStreamsAs(const QString &reason)
{
    for (const auto &[id, stream] : m_streams)
        send(backend::Frame::error(id, QStringLiteral("permission-denied"), reason));
    m_streams.clear();
}

void FrameSession::checkSession()
{
    if (m_sessionChecked.elapsed() < m_context.settings().sessionCheckMs)
        return;
    m_sessionChecked.restart();
    if (!m_session.principal.isSignedIn())
        return;
    std::optional<Principal> current;
    try {
        current = m_context.sessions().resume(m_session.token);
    } catch (const backend::DatabaseError &) {
        // While the store is away nothing is served anyway; the next check decides.
        return;
    }
    if (current && current->uid == m_session.principal.uid)
        return;
    m_session.clear();
    endStreamsAs(QStringLiteral("The session has ended."));
}

void FrameSession::receive(const QByteArray &message)
{
    if (m_closed)
        return;
    QString reason;
    const std::optional<backend::Frame> frame = backend::Frame::decode(message, &reason);
    if (!frame) {
        refuse(QStringLiteral("invalid-argument"), reason);
        return;
    }
    checkSession();
    if (m_waitingBytes + message.size() > maxWaitingBytes) {
        send(backend::Frame::error(frame->id, QStringLiteral("resource-exhausted"),
                                   QStringLiteral("Too many calls at once.")));
        return;
    }
    m_waiting.push_back({*frame, message.size()});
    m_waitingBytes += message.size();
    takeFrames();
}

void FrameSession::takeFrames()
{
    while (!m_closed && !m_waiting.empty() && mayTakeNow(m_waiting.front().frame)) {
        const Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_waitingBytes -= next.bytes;
        take(next.frame);
    }
}

bool FrameSession::mayTakeNow(const backend::Frame &frame) const
{
    if (m_callsOut.empty())
        return true;
    return !m_writeOut && m_callsOut.size() < maxReadsAtOnce && isDatabaseRead(frame) &&
           m_context.backend().documents->servesAnyThread();
}

void FrameSession::sendAnswered()
{
    while (!m_callsOut.empty() && m_callsOut.front()->has_value()) {
        sendEncoded(**m_callsOut.front());
        m_callsOut.pop_front();
    }
    if (m_callsOut.empty())
        m_writeOut = false;
}

void FrameSession::take(const backend::Frame &frame)
{
    switch (frame.type) {
    case backend::Frame::Type::Call:
        if (frame.channel == databaseChannel && m_context.backend().documents->servesAnyThread())
            handleDatabaseCall(frame);
        else
            handleCall(frame);
        break;
    case backend::Frame::Type::Listen:
        handleListen(frame);
        break;
    case backend::Frame::Type::Cancel:
        m_streams.erase(frame.id);
        break;
    default:
        send(backend::Frame::error(frame.id, QStringLiteral("invalid-argument"),
                                   QStringLiteral("A client sends calls, listens and cancels.")));
    }
}

QCoro::Task<void> FrameSession::handleDatabaseCall(backend::Frame frame)
{
    const QPointer<FrameSession> self(this);
    const auto answer = std::make_shared<std::optional<QByteArray>>();
    m_callsOut.push_back(answer);
    m_writeOut = m_writeOut || !isDatabaseRead(frame);
    // The call gets copies only: the connection may be gone before it ends.
    ServerContext *context = &m_context;
    const Principal principal = m_session.principal;
    QFuture<CallOutcome> call =
        QtConcurrent::run(&m_context.databaseCalls(), [context, principal, frame] {
            CallOutcome outcome;
            try {
                outcome.reply = fitForClient(
                    frame.id, backend::Frame::encodeReply(
                                  frame.id, DatabaseHandler(*context).call(principal, frame.method,
                                                                           frame.value)));
            } catch (const backend::DatabaseError &error) {
                outcome.failure = error;
            }
            return outcome;
        });
    const CallOutcome outcome = co_await call;
    if (!self)
        co_return;
    *answer = outcome.failure ? backend::Frame::error(frame.id, outcome.failure->code(),
                                                      outcome.failure->message())
                                    .encode()
                              : outcome.reply;
    sendAnswered();
    takeFrames();
}

QCoro::Task<void> FrameSession::handleCall(backend::Frame frame)
{
    const QPointer<FrameSession> self(this);
    const qint64 id = frame.id;
    std::optional<backend::DatabaseError> failure;
    Value answer;
    std::optional<QByteArray> encoded;
    try {
        if (frame.channel == databaseChannel) {
            encoded = backend::Frame::encodeReply(
                id, m_database.call(m_session.principal, frame.method, frame.value));
        } else if (frame.channel == authChannel) {
            const Principal before = m_session.principal;
            AuthHandler::Answer reply =
                m_auth.call(m_session, frame.method, frame.value, m_pendingCalls < maxPendingCalls);
            if (reply.signIn) {
                ++m_pendingCalls;
                const bool matched = co_await reply.signIn->check;
                if (!self)
                    co_return;
                --m_pendingCalls;
                reply.value = m_auth.finishSignIn(m_session, *reply.signIn, matched);
            }
            if (before.isSignedIn() && !(m_session.principal == before))
                endStreamsAs(QStringLiteral("The live query's user signed out."));
            if (reply.mail) {
                ++m_pendingCalls;
                const std::optional<QString> mailFailure = co_await *reply.mail;
                if (!self)
                    co_return;
                --m_pendingCalls;
                if (mailFailure)
                    throw backend::DatabaseError(QStringLiteral("internal-error"), *mailFailure);
            }
            answer = reply.value;
        } else if (frame.channel == storageChannel) {
            StorageHandler::Answer reply = m_storage.call(
                m_session.principal, frame.method, frame.value, m_pendingCalls < maxPendingCalls);
            answer = reply.value;
            if (reply.pending) {
                ++m_pendingCalls;
                const backend::Result<Value> result = co_await *reply.pending;
                if (!self)
                    co_return;
                --m_pendingCalls;
                if (!result) {
                    m_storage.discard(reply.transfer);
                    throw backend::DatabaseError(result.failure().code, result.failure().message);
                }
                answer = result.value();
            }
        } else {
            throw failures::unimplemented(
                QStringLiteral("There is no channel \"%1\".").arg(frame.channel));
        }
    } catch (const backend::DatabaseError &error) {
        failure = error;
    }
    if (!self)
        co_return;
    if (failure)
        send(backend::Frame::error(id, failure->code(), failure->message()));
    else
        sendEncoded(
            fitForClient(id, encoded ? *encoded : backend::Frame::reply(id, answer).encode()));
}

void FrameSession::handleListen(const backend::Frame &frame)
{
    const qint64 id = frame.id;
    if (m_streams.count(id)) {
        send(backend::Frame::error(id, QStringLiteral("invalid-argument"),
                                   QStringLiteral("The stream id is in use.")));
        return;
    }
    if (m_streams.size() >= size_t(maxStreams)) {
        send(backend::Frame::error(id, QStringLiteral("resource-exhausted"),
                                   QStringLiteral("Too many live queries at once.")));
        return;
    }
    if (frame.channel != databaseChannel) {
        send(backend::Frame::error(
            id, QStringLiteral("unimplemented"),
            QStringLiteral("There is no stream on channel \"%1\".").arg(frame.channel)));
        return;
    }
    try {
        m_streams[id] = m_database.listen(
            m_session.principal, frame.method, frame.value,
            [this, id](const Value &result) { sendEvent(id, result); },
            [this, id](const backend::DatabaseError &error) {
                failStream(id, error.code(), error.message());
            });
    } catch (const backend::DatabaseError &error) {
        m_streams.erase(id);
        send(backend::Frame::error(id, error.code(), error.message()));
    }
}

} // namespace qv::server
