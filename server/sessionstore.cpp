#include "sessionstore.h"

#include <QCryptographicHash>
#include <backend/database/abstractdocumentstore.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace qv::server {

namespace {

const QString sessions = QStringLiteral("_sessions");

} // namespace

SessionStore::SessionStore(backend::AbstractDocumentStore &store, qint64 lifetimeSeconds,
                           Clock clock)
    : m_store(store)
    , m_lifetimeSeconds(lifetimeSeconds)
    , m_clock(std::move(clock))
{}

QDateTime SessionStore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString SessionStore::pathOf(const QByteArray &token) const
{
    return sessions + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

QByteArray SessionStore::open(const QString &uid, const QString &email)
{
    QByteArray token(tokenBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(token.data()), tokenBytes) != 1)
        throw backend::DatabaseError::internal(QStringLiteral("No secure random source."));
    const QDateTime expires = now().addSecs(m_lifetimeSeconds);
    m_store.set(pathOf(token),
                ValueMap{{QStringLiteral("uid"), uid},
                         {QStringLiteral("email"), email.toLower()},
                         {QStringLiteral("expires"), Timestamp::fromDateTime(expires)}});
    return token;
}

std::optional<Principal> SessionStore::resume(const QByteArray &token)
{
    if (token.size() != tokenBytes)
        return std::nullopt;
    const QString path = pathOf(token);
    const backend::StoredDocument session = m_store.get(path);
    if (!session.exists)
        return std::nullopt;
    const Timestamp expires = session.data.value(QStringLiteral("expires")).toTimestamp();
    if (expires <= Timestamp::fromDateTime(now())) {
        m_store.remove(path);
        return std::nullopt;
    }
    return Principal::signedIn(session.data.value(QStringLiteral("uid")).toString(),
                               session.data.value(QStringLiteral("email")).toString());
}

void SessionStore::close(const QByteArray &token)
{
    if (token.size() == tokenBytes)
        m_store.remove(pathOf(token));
}

void SessionStore::closeAll(const QString &uid)
{
    const backend::QueryResult open =
        m_store.query(backend::DocumentQuery(sessions).whereEqualTo(QStringLiteral("uid"), uid));
    for (const backend::StoredDocument &session : open)
        m_store.remove(session.path);
}

} // namespace qv::server
