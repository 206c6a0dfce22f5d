#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace qv::backend {
class AbstractDocumentStore;
}

namespace qv::server {

/// Slows password guessing: after maxFailures failed sign-ins within the window, further tries on
/// that account, or from that address, are refused until the window has passed. The counts live
/// in the shared store ("_signinfailures"), so every server process sees them.
class SignInThrottle
{
public:
    using Clock = std::function<QDateTime()>;

    explicit SignInThrottle(backend::AbstractDocumentStore &store, Clock clock = {});

    /// Whether a sign-in for email from address may be tried now.
    bool allows(const QString &email, const QString &address) const;
    void recordFailure(const QString &email, const QString &address);
    /// A successful sign-in clears the account's count (the address keeps its own).
    void recordSuccess(const QString &email);

    static constexpr int maxFailures = 10;
    static constexpr qint64 windowSeconds = 15 * 60;

private:
    QString pathOf(const QString &kind, const QString &key) const;
    bool blocked(const QString &path) const;
    void count(const QString &path);
    QDateTime now() const;

    backend::AbstractDocumentStore &m_store;
    Clock m_clock;
};

} // namespace qv::server
