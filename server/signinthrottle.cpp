#include "signinthrottle.h"

#include <QCryptographicHash>
#include <backend/database/abstractdocumentstore.h>

namespace qv::server {

namespace {

const QString failures = QStringLiteral("_signinfailures");
const QString countField = QStringLiteral("count");
const QString sinceField = QStringLiteral("since");

} // namespace

SignInThrottle::SignInThrottle(backend::AbstractDocumentStore &store, Clock clock)
    : m_store(store)
    , m_clock(std::move(clock))
{}

QDateTime SignInThrottle::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString SignInThrottle::pathOf(const QString &kind, const QString &key) const
{
    const QByteArray hash = QCryptographicHash::hash((kind + QLatin1Char(':') + key).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex();
    return failures + QLatin1Char('/') + QString::fromLatin1(hash);
}

bool SignInThrottle::blocked(const QString &path) const
{
    const backend::StoredDocument entry = m_store.get(path);
    if (!entry.exists)
        return false;
    const Timestamp since = entry.data.value(sinceField).toTimestamp();
    if (since.addMicroseconds(windowSeconds * 1000000) <= Timestamp::fromDateTime(now()))
        return false;
    return entry.data.value(countField).toInt() >= maxFailures;
}

void SignInThrottle::count(const QString &path)
{
    const backend::StoredDocument entry = m_store.get(path);
    const Timestamp present = Timestamp::fromDateTime(now());
    Timestamp since = entry.data.value(sinceField).toTimestamp();
    qint64 counted = entry.data.value(countField).toInt();
    if (!entry.exists || since.addMicroseconds(windowSeconds * 1000000) <= present) {
        since = present;
        counted = 0;
    }
    m_store.set(path, ValueMap{{countField, counted + 1}, {sinceField, since}});
}

bool SignInThrottle::allows(const QString &email, const QString &address) const
{
    return !blocked(pathOf(QStringLiteral("account"), email.toLower())) &&
           !blocked(pathOf(QStringLiteral("address"), address));
}

void SignInThrottle::recordFailure(const QString &email, const QString &address)
{
    count(pathOf(QStringLiteral("account"), email.toLower()));
    count(pathOf(QStringLiteral("address"), address));
}

void SignInThrottle::recordSuccess(const QString &email)
{
    m_store.remove(pathOf(QStringLiteral("account"), email.toLower()));
}

} // namespace qv::server
