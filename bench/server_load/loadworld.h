#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::bench {

/// The people and records the simulated clients work on: accounts in teams of groupSize, each
/// team sharing casesPerTeam cases that hold one sent version with two documents and a
/// recipient record per member, as a team's workspace holds after its first sends.
class LoadWorld
{
public:
    struct User
    {
        QString uid;
        QString email;
        int team = 0;
    };

    static constexpr int groupSize = 5;
    static constexpr int casesPerTeam = 4;

    /// Creates count accounts and their teams' records in the database; false and the reason
    /// in error when that fails. Password hashing is slow by design, so accounts are made by a
    /// few threads at once.
    bool seed(const QString &connectionString, int count, QString *error);

    int userCount() const { return int(m_users.size()); }
    const User &user(int index) const { return m_users[index]; }
    QStringList teamUids(int team) const;
    static QString password() { return QStringLiteral("load-bench-password"); }

private:
    QList<User> m_users;
};

} // namespace qv::bench
