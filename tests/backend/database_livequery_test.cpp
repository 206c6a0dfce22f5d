/*
 * Checks live queries made with DocumentStore::subscribe. The first result comes from the event
 * loop rather than from inside subscribe. Later writes deliver a new result only when the query's
 * result changes, and several writes in one turn give one result. Unsubscribing, even from inside
 * the handler, stops delivery. An injected Listen failure reaches the error handler and ends the
 * query. A live query that outlives its store goes inactive without delivering.
 */
#include "database_testsupport.h"

#include <functional>
#include <optional>

using namespace qv::backend;
using namespace qv::backend::testing;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

namespace {

class LiveQueryTest : public StoreTest
{
protected:
    // Results and error codes are appended in order of arrival, so tests index into them.
    // Destroying the returned LiveQuery stops delivery.
    std::unique_ptr<LiveQuery> watch(const DocumentQuery &query)
    {
        return m_store->subscribe(
            query, [this](const QueryResult &result) { m_results.append(result); },
            [this](const DatabaseError &error) { m_errors.append(error.code()); });
    }

    QList<QueryResult> m_results;
    QStringList m_errors;
};

const QString cases = QStringLiteral("cases");

ValueMap caseData(bool open, const QString &name)
{
    return {{QStringLiteral("open"), open}, {QStringLiteral("name"), name}};
}

} // namespace

TEST_F(LiveQueryTest, FirstResultComesFromTheEventLoop)
{
    m_store->set(QStringLiteral("cases/a"), caseData(true, QStringLiteral("A")));
    const auto live = watch(DocumentQuery(cases));
    // Nothing has arrived yet: the first evaluation runs later from the event loop, not inside
    // subscribe.
    EXPECT_TRUE(m_results.isEmpty());

    ASSERT_TRUE(spinUntil([&] { return !m_results.isEmpty(); }));
    ASSERT_EQ(ids(m_results[0]), QStringList{QStringLiteral("a")});
    EXPECT_EQ(m_results[0][0].data, caseData(true, QStringLiteral("A")));

    // An empty result is a result too.
    m_results.clear();
    // versions holds no documents, yet one empty result is still delivered.
    const auto empty = watch(DocumentQuery(QStringLiteral("versions")));
    ASSERT_TRUE(spinUntil([&] { return !m_results.isEmpty(); }));
    EXPECT_TRUE(m_results[0].isEmpty());
}

TEST_F(LiveQueryTest, DeliversOnlyChangesThatAlterTheResult)
{
    m_store->set(QStringLiteral("cases/a"), caseData(true, QStringLiteral("A")));
    const auto live = watch(DocumentQuery(cases).whereEqualTo(QStringLiteral("open"), true));
    ASSERT_TRUE(spinUntil([&] { return m_results.size() == 1; }));

    struct Step
    {
        const char *name;
        std::function<void(DocumentStore &)> change;
        std::optional<QStringList> delivered; // none: no new result
    };
    // Each step must deliver either exactly one result with the given ids or none. Steps build on
    // the documents the earlier ones left, so their order matters.
    const Step steps[] = {
        {"write to another collection",
         [](DocumentStore &s) { s.set(QStringLiteral("users/u"), caseData(true, {})); },
         std::nullopt},
        {"non-matching document in the collection",
         [](DocumentStore &s) { s.set(QStringLiteral("cases/b"), caseData(false, {})); },
         std::nullopt},
        {"same data written again",
         [](DocumentStore &s) {
             // Writing identical data leaves the result as it was, so nothing is delivered.
             s.set(QStringLiteral("cases/a"), caseData(true, QStringLiteral("A")));
         },
         std::nullopt},
        {"returned document changes",
         [](DocumentStore &s) {
             // a still matches, but its data differs, and that alone counts as a change.
             s.update(QStringLiteral("cases/a"), {{QStringLiteral("name"), "A2"}});
         },
         QStringList{QStringLiteral("a")}},
        {"document starts to match",
         [](DocumentStore &s) {
             s.update(QStringLiteral("cases/b"), {{QStringLiteral("open"), true}});
         },
         QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"document stops matching",
         [](DocumentStore &s) {
             s.update(QStringLiteral("cases/a"), {{QStringLiteral("open"), false}});
         },
         QStringList{QStringLiteral("b")}},
        {"returned document deleted", [](DocumentStore &s) { s.remove(QStringLiteral("cases/b")); },
         QStringList{}},
    };
    for (const Step &step : steps) {
        const qsizetype before = m_results.size();
        step.change(*m_store);
        if (step.delivered) {
            // After the expected result arrives, drain below shows that no second one follows.
            ASSERT_TRUE(spinUntil([&] { return m_results.size() > before; })) << step.name;
            EXPECT_EQ(ids(m_results.last()), *step.delivered) << step.name;
        }
        drain();
        EXPECT_EQ(m_results.size(), before + (step.delivered ? 1 : 0)) << step.name;
    }
    // m_results[1] is the first delivery after the initial one, from the step that renamed a.
    EXPECT_EQ(m_results[1][0].data.value(QStringLiteral("name")), Value("A2"));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(LiveQueryTest, SeveralWritesInOneTurnGiveOneResult)
{
    const auto live = watch(DocumentQuery(cases));
    ASSERT_TRUE(spinUntil([&] { return m_results.size() == 1; }));
    // Five sets run before control returns to the event loop.
    for (int i = 0; i < 5; ++i)
        m_store->set(cases + QStringLiteral("/c") + QString::number(i), caseData(true, {}));
    ASSERT_TRUE(spinUntil([&] { return m_results.size() == 2; }));
    drain();
    EXPECT_EQ(m_results.size(), 2);
    // The single new result already holds all five documents.
    EXPECT_EQ(m_results.last().size(), 5);
}

TEST_F(LiveQueryTest, UnsubscribingStopsDelivery)
{
    auto live = watch(DocumentQuery(cases));
    ASSERT_TRUE(spinUntil([&] { return m_results.size() == 1; }));
    // Destroying the LiveQuery before the write leaves only the initial result.
    live.reset();
    m_store->set(QStringLiteral("cases/a"), caseData(true, {}));
    drain();
    EXPECT_EQ(m_results.size(), 1);

    // Unsubscribing from within the handler, as a screen does when it rebuilds.
    std::unique_ptr<LiveQuery> self;
    int calls = 0;
    // The handler destroys its own LiveQuery while it is running, and no error handler is given.
    self = m_store->subscribe(DocumentQuery(cases),
                              [&](const QueryResult &) { ++calls, self.reset(); }, {});
    ASSERT_TRUE(spinUntil([&] { return calls == 1; }));
    m_store->set(QStringLiteral("cases/b"), caseData(true, {}));
    drain();
    EXPECT_EQ(calls, 1);
}

TEST_F(LiveQueryTest, InjectedFailureReachesTheSubscriberAndEndsTheQuery)
{
    const auto first = watch(DocumentQuery(cases));
    ASSERT_TRUE(spinUntil([&] { return m_results.size() == 1; }));

    // failNext makes the next Listen evaluation for cases fail, and the write below triggers that
    // evaluation.
    m_store->failNext(Operation::Listen, cases, QStringLiteral("permission-denied"));
    m_store->set(QStringLiteral("cases/a"), caseData(true, {}));
    ASSERT_TRUE(spinUntil([&] { return !m_errors.isEmpty(); }));
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("permission-denied")});
    // After its error the query is no longer active, so the later write delivers nothing.
    EXPECT_FALSE(first->isActive());

    m_store->set(QStringLiteral("cases/b"), caseData(true, {}));
    drain();
    EXPECT_EQ(m_results.size(), 1);

    // A failure at the first evaluation comes instead of the first result.
    m_store->failAll(Operation::Listen, cases, QStringLiteral("unavailable"));
    const auto second = watch(DocumentQuery(cases));
    ASSERT_TRUE(spinUntil([&] { return m_errors.size() == 2; }));
    EXPECT_EQ(m_errors.last(), QStringLiteral("unavailable"));
    EXPECT_EQ(m_results.size(), 1);
}

TEST_F(LiveQueryTest, LiveQueryOutlivingItsStoreGoesQuiet)
{
    auto live = watch(DocumentQuery(cases));
    // The store is destroyed before the queued first evaluation runs. The query must not deliver,
    // must report itself inactive, and can still be destroyed afterwards.
    m_store.reset();
    drain();
    EXPECT_FALSE(live->isActive());
    EXPECT_TRUE(m_results.isEmpty());
    live.reset();
}
