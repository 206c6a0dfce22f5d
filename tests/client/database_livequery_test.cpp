#include "database_clienttestsupport.h"

using namespace qv::client;
using namespace qv::client::testing;
using qv::Value;
using qv::ValueMap;
namespace backend = qv::backend;

namespace {

class DatabaseLiveQuery : public DatabaseClientTest
{
protected:
    std::unique_ptr<QuerySubscription> watch(const Query &query)
    {
        return query.snapshots(
            [this](const QuerySnapshot &snapshot) { m_snapshots.append(snapshot); },
            [this](const BackendError &error) { m_errors.append(error.code()); });
    }

    bool queryChannelServed(int n) const
    {
        return m_native->hasMessageHandler(QStringLiteral("quorvel/database/query/") +
                                           QString::number(n));
    }

    QList<QuerySnapshot> m_snapshots;
    QStringList m_errors;
};

} // namespace

TEST_F(DatabaseLiveQuery, FirstSnapshotThenOnePerRelevantChange)
{
    const auto cases = db()->collection(QStringLiteral("cases"));
    await(cases.doc(QStringLiteral("a")).set({{QStringLiteral("open"), true}}));
    const auto live = watch(cases.whereEqualTo(QStringLiteral("open"), true));
    EXPECT_TRUE(m_snapshots.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return m_snapshots.size() == 1; }));
    EXPECT_EQ(ids(m_snapshots[0]), QStringList{QStringLiteral("a")});

    // Unrelated: another collection and a non-matching document.
    await(db()->doc(QStringLiteral("users/u1")).set({{QStringLiteral("open"), true}}));
    await(cases.doc(QStringLiteral("b")).set({{QStringLiteral("open"), false}}));
    drain();
    EXPECT_EQ(m_snapshots.size(), 1);

    await(cases.doc(QStringLiteral("b")).update({{QStringLiteral("open"), true}}));
    ASSERT_TRUE(spinUntil([&] { return m_snapshots.size() == 2; }));
    EXPECT_EQ(ids(m_snapshots[1]), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    await(cases.doc(QStringLiteral("a")).update({{QStringLiteral("name"), "A"}}));
    ASSERT_TRUE(spinUntil([&] { return m_snapshots.size() == 3; }));
    EXPECT_EQ(m_snapshots[2].docs()[0].data().value(QStringLiteral("name")), Value("A"));
    EXPECT_TRUE(m_errors.isEmpty());
    EXPECT_TRUE(live->isActive());
}

TEST_F(DatabaseLiveQuery, DestroyingTheSubscriptionStopsItAndFreesItsChannel)
{
    const auto cases = db()->collection(QStringLiteral("cases"));
    auto live = watch(cases);
    ASSERT_TRUE(spinUntil([&] { return m_snapshots.size() == 1; }));
    EXPECT_TRUE(queryChannelServed(1));

    live.reset();
    await(cases.doc(QStringLiteral("a")).set({}));
    ASSERT_TRUE(spinUntil([&] { return !queryChannelServed(1); }));
    drain();
    EXPECT_EQ(m_snapshots.size(), 1);

    // Gone before its channel was even handed out.
    watch(cases).reset();
    ASSERT_TRUE(spinUntil([&] { return !queryChannelServed(2); }));
    drain();
    EXPECT_EQ(m_snapshots.size(), 1);

    // Replaced from within its own handler, as a screen does when it rebuilds.
    std::unique_ptr<QuerySubscription> current;
    int calls = 0;
    current = cases.snapshots([&](const QuerySnapshot &) {
        if (++calls == 1)
            current = watch(cases);
    });
    ASSERT_TRUE(spinUntil([&] { return calls == 1 && m_snapshots.size() == 2; }));
    await(cases.doc(QStringLiteral("b")).set({}));
    ASSERT_TRUE(spinUntil([&] { return m_snapshots.size() == 3; }));
    drain();
    EXPECT_EQ(calls, 1);
}

TEST_F(DatabaseLiveQuery, ErrorsReachTheSubscriber)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        Query query;
        const char *code;
    };
    const auto cases = db()->collection(QStringLiteral("cases"));
    const Case table[] = {
        {"invalid query", [] {}, db()->collection(QStringLiteral("cases/x")), "invalid-argument"},
        {"injected failure",
         [this] {
             store()->failNext(qv::backend::Operation::Listen, QStringLiteral("cases"),
                               QStringLiteral("permission-denied"));
         },
         cases, "permission-denied"},
        {"no app", [] { backend::BackendApp::resetForTesting(); }, cases, "no-app"},
        {"no plugin", [] { ClientBinding::setMessenger(nullptr); }, cases, "unavailable"},
    };
    for (const Case &c : table) {
        m_errors.clear();
        c.arrange();
        const auto live = watch(c.query);
        EXPECT_TRUE(m_errors.isEmpty()) << c.name << ": reported from within snapshots()";
        ASSERT_TRUE(spinUntil([&] { return !m_errors.isEmpty(); })) << c.name;
        EXPECT_EQ(m_errors, QStringList{QLatin1String(c.code)}) << c.name;
        EXPECT_FALSE(live->isActive()) << c.name;
    }
    EXPECT_TRUE(m_snapshots.isEmpty());
}
