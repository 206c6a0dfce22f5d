/*
 * Fills the database with the people and records a load run works on. Accounts are made by
 * accountThreads threads at once, each taking every fourth index and writing into its own slot of
 * m_users. Only after every thread has been joined is the first failure reported. One document
 * store then writes a user record per account and, for each team, casesPerTeam cases, each with
 * one version, two version documents and one recipient record per participant.
 */
#include "loadworld.h"

#include <QThread>
#include <algorithm>
#include <backend/database/abstractdocumentstore.h>
#include <backend/postgres/postgresaccountstore.h>
#include <backend/postgres/postgresdocumentstore.h>
#include <value/timestamp.h>
#include <vector>

namespace qv::bench {

namespace {

constexpr int accountThreads = 4;

QString caseIdOf(int team, int index)
{
    // Team 2, index 3 gives "t2c3"; its version id appends "v0".
    return QStringLiteral("t%1c%2").arg(team).arg(index);
}

} // namespace

QStringList LoadWorld::teamUids(int team) const
{
    QStringList uids;
    // A team covers indices team * groupSize up to the next multiple, cut at the user count: with
    // 12 users, team 2 holds indices 10 and 11 only.
    for (int i = team * groupSize; i < std::min<int>(m_users.size(), (team + 1) * groupSize); ++i)
        uids.append(m_users[i].uid);
    return uids;
}

bool LoadWorld::seed(const QString &connectionString, int count, QString *error)
{
    // Sized before the threads start so that each thread only assigns its own existing slots and
    // the list never grows while they run.
    m_users.resize(count);
    std::unique_ptr<backend::PostgresDocumentStore> documents;
    try {
        // Made first, so that the account threads find the schema in place.
        documents = backend::PostgresDocumentStore::open(connectionString);
    } catch (const backend::DatabaseError &failure) {
        *error = failure.message();
        return false;
    }
    // One message slot per thread, so no two threads write the same string.
    std::vector<QString> failures(accountThreads);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < accountThreads; ++t) {
        // connectionString and failures are captured by reference; this is sound only because
        // every thread is waited for before seed returns.
        threads.emplace_back(QThread::create([this, t, count, &connectionString, &failures] {
            const auto accounts =
                backend::PostgresAccountStore::open(connectionString, QString(), &failures[t]);
            for (int i = t; accounts && i < count; i += accountThreads) {
                const QString email = QStringLiteral("load%1@bench.localhost").arg(i);
                const auto account = accounts->createAccount(email, password());
                if (!account) {
                    // The thread stops at its first failed account, leaving its later slots empty;
                    // seed then returns false.
                    failures[t] = account.failure().message;
                    return;
                }
                // The team is the index divided by groupSize, so index 7 lands in team 1, matching
                // teamUids.
                m_users[i] = {account.value().uid, email, i / groupSize};
            }
        }));
        threads.back()->start();
    }
    // Must come before failures and m_users are read, and before the captured locals go out of
    // scope.
    for (const auto &thread : threads)
        thread->wait();
    // Only the first failure in thread order is reported.
    for (const QString &failure : failures) {
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
    }

    try {
        const Timestamp now = Timestamp::fromDateTime(QDateTime::currentDateTimeUtc());
        for (const User &user : std::as_const(m_users))
            documents->set(QStringLiteral("users/") + user.uid,
                           {{QStringLiteral("email"), user.email},
                            {QStringLiteral("name"), user.email.section(QLatin1Char('@'), 0, 0)}});
        // Rounds up: 12 accounts in groups of 5 make 3 teams, the last with 2 members.
        const int teams = (count + groupSize - 1) / groupSize;
        for (int team = 0; team < teams; ++team) {
            const QStringList members = teamUids(team);
            for (int c = 0; c < casesPerTeam; ++c) {
                const QString caseId = caseIdOf(team, c);
                const QString versionId = caseId + QStringLiteral("v0");
                // Each member owns some of the team's cases.
                QStringList participants = members;
                // Rotating by c changes which member comes first, and the first participant is
                // recorded as sender and reader below. In a team of 5, case 1 starts with the
                // second member; in a team of 2, cases 0 and 2 share one order. A team always has
                // a member, since team stays below the rounded-up team count.
                std::rotate(participants.begin(), participants.begin() + c % participants.size(),
                            participants.end());
                // lastVersion names the version written just after, which holds the same
                // participant list.
                documents->set(QStringLiteral("cases/") + caseId,
                               {{QStringLiteral("name"), QStringLiteral("Case %1").arg(caseId)},
                                {QStringLiteral("participants"), participants},
                                {QStringLiteral("open"), true},
                                {QStringLiteral("locked"), false},
                                {QStringLiteral("lastVersion"), versionId},
                                {QStringLiteral("updated"), now}});
                documents->set(QStringLiteral("versions/") + versionId,
                               {{QStringLiteral("caseId"), caseId},
                                {QStringLiteral("name"), QStringLiteral("First version")},
                                {QStringLiteral("draft"), false},
                                {QStringLiteral("published"), now},
                                {QStringLiteral("participants"), participants}});
                for (int d = 0; d < 2; ++d)
                    documents->set(QStringLiteral("versiondocuments/%1d%2").arg(versionId).arg(d),
                                   {{QStringLiteral("caseId"), caseId},
                                    {QStringLiteral("versionId"), versionId},
                                    {QStringLiteral("name"), QStringLiteral("document %1").arg(d)},
                                    {QStringLiteral("extension"), QStringLiteral("txt")},
                                    {QStringLiteral("status"), 1}});
                // One record per participant: only the first is marked as sender and as having
                // read; the others start unread.
                for (int p = 0; p < participants.size(); ++p)
                    documents->set(QStringLiteral("versionusers/%1u%2").arg(versionId).arg(p),
                                   {{QStringLiteral("userId"), participants[p]},
                                    {QStringLiteral("caseId"), caseId},
                                    {QStringLiteral("versionId"), versionId},
                                    {QStringLiteral("sender"), p == 0},
                                    {QStringLiteral("read"), p == 0},
                                    {QStringLiteral("received"), now}});
            }
        }
    } catch (const backend::DatabaseError &failure) {
        *error = failure.message();
        // Records written before the error stay in the database.
        return false;
    }
    return true;
}

} // namespace qv::bench
