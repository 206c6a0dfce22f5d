/*
 * Checks LiveQueryHub on its own, with its run function replaced by a scan over an in-memory map
 * from path to data, so the tests can count runs. write updates the map and then tells the hub
 * through documentChanged, passing null for a delete. subscribe takes a query with a result
 * handler and an error handler and returns an id that isActive and unsubscribe use. The tests
 * cover shared results for identical queries, and results updated from a changed document without
 * a run. Further tests compare results after random writes with fresh runs, retry a chosen error
 * code, and check that an error ends every subscriber of a result, even when one handler
 * unsubscribes another.
 */
#include "database_testsupport.h"

#include <QMap>
#include <QRandomGenerator>
#include <backend/database/documentid.h>
#include <backend/database/livequeryhub.h>

using namespace qv::backend;
using namespace qv::backend::testing;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

namespace {

// The hub over documents kept in memory, counting the runs it asks for.
class LiveQueryHubTest : public ::testing::Test
{
protected:
    // The tests pump the event loop with drainEvents and processEvents, so a Qt application object
    // must exist before any of them runs.
    static void SetUpTestSuite() { ensureApplication(); }

    // The collection is everything before the last slash, so cases/x/versions/a is not in cases.
    // Matches are sorted with DocumentId::lessThan and then cut to the limit. A limit of zero or
    // less means no limit.
    QueryResult run(const DocumentQuery &query)
    {
        ++m_runs;
        QueryResult result;
        for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
            const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
            if (it.key().left(slash) != query.collection() || !query.matches(it.value()))
                continue;
            result.append({it.key().mid(slash + 1), it.key(), true, it.value()});
        }
        std::sort(result.begin(), result.end(),
                  [](const auto &a, const auto &b) { return DocumentId::lessThan(a.id, b.id); });
        if (query.limit() > 0 && result.size() > query.limit())
            result.resize(query.limit());
        return result;
    }

    void write(const QString &collection, const QString &id, const std::optional<ValueMap> &data)
    {
        const QString path = collection + QLatin1Char('/') + id;
        if (data)
            m_documents.insert(path, *data);
        else
            m_documents.remove(path);
        // The map is updated before documentChanged is called, so any run the hub starts from here
        // sees the new data.
        m_hub.documentChanged(collection, id, data ? &*data : nullptr);
    }

    // Any error fails the test, since these queries are all expected to succeed.
    quint64 watch(const DocumentQuery &query, QList<QueryResult> *results)
    {
        return m_hub.subscribe(
            query, [results](const QueryResult &result) { results->append(result); },
            [](const DatabaseError &error) { ADD_FAILURE() << error.message().toStdString(); });
    }

    QMap<QString, ValueMap> m_documents;
    int m_runs = 0;
    // Declared after the map and the counter, so it is destroyed before the data its run reads.
    LiveQueryHub m_hub{[this](const DocumentQuery &query) {
        return run(query);
    }};
};

// There is a single participant, u followed by owner, so owner 1 gives participants [u1].
ValueMap caseData(int owner, bool open, int n = 0)
{
    return {{QStringLiteral("participants"), ValueList{QStringLiteral("u%1").arg(owner)}},
            {QStringLiteral("open"), open},
            {QStringLiteral("n"), n}};
}

} // namespace

TEST_F(LiveQueryHubTest, IdenticalQueriesShareOneRunAndOneResult)
{
    // Even i get u0 and odd i get u1, so ten of the twenty cases hold u1.
    for (int i = 0; i < 20; ++i)
        write(QStringLiteral("cases"), QStringLiteral("c%1").arg(i), caseData(i % 2, true));
    m_runs = 0;
    QList<QList<QueryResult>> results(101);
    // One plain query and 100 identical participant queries.
    watch(DocumentQuery(QStringLiteral("cases")), &results.first());
    for (qsizetype i = 1; i < results.size(); ++i)
        watch(DocumentQuery(QStringLiteral("cases"))
                  .whereArrayContains(QStringLiteral("participants"), "u1"),
              &results[i]);
    // Identical queries share one result, so the 101 subscriptions hold 2 results.
    EXPECT_EQ(m_hub.resultCount(), 2);
    drainEvents();
    // One run for each distinct query, at its first evaluation.
    EXPECT_EQ(m_runs, 2);
    for (qsizetype i = 1; i < results.size(); ++i) {
        ASSERT_EQ(results[i].size(), 1);
        EXPECT_EQ(results[i][0].size(), 10);
    }

    // Changes that the documents themselves decide cost no run.
    write(QStringLiteral("cases"), QStringLiteral("c1"), caseData(1, false));
    write(QStringLiteral("cases"), QStringLiteral("new"), caseData(1, true));
    write(QStringLiteral("cases"), QStringLiteral("c3"), std::nullopt);
    drainEvents();
    EXPECT_EQ(m_runs, 2);
    const QList<QueryResult> &received = results.last();
    ASSERT_EQ(received.size(), 2);
    // This direct call to run adds to m_runs only after the count was checked.
    EXPECT_EQ(received.last(), run(DocumentQuery(QStringLiteral("cases"))
                                       .whereArrayContains(QStringLiteral("participants"), "u1")));
}

TEST_F(LiveQueryHubTest, OnlyResultsThatAChangeAltersAreDelivered)
{
    write(QStringLiteral("cases"), QStringLiteral("a"), caseData(1, true));
    QList<QueryResult> mine, others, versions;
    watch(DocumentQuery(QStringLiteral("cases"))
              .whereArrayContains(QStringLiteral("participants"), "u1"),
          &mine);
    watch(DocumentQuery(QStringLiteral("cases"))
              .whereArrayContains(QStringLiteral("participants"), "u2"),
          &others);
    watch(DocumentQuery(QStringLiteral("versions")), &versions);
    drainEvents();
    ASSERT_EQ(mine.size(), 1);

    // b also holds u1, so mine changes twice in one turn, while the u2 and versions results are
    // untouched.
    write(QStringLiteral("cases"), QStringLiteral("a"), caseData(1, true, 5));
    write(QStringLiteral("cases"), QStringLiteral("b"), caseData(1, false));
    drainEvents();
    EXPECT_EQ(mine.size(), 2) << "two changes in one turn give one result";
    EXPECT_EQ(others.size(), 1);
    EXPECT_EQ(versions.size(), 1);

    // b is rewritten with the same data, and collectionChanged leads to a run whose result comes
    // out equal, so nothing is delivered.
    write(QStringLiteral("cases"), QStringLiteral("b"), caseData(1, false));
    m_hub.collectionChanged(QStringLiteral("cases"));
    drainEvents();
    EXPECT_EQ(mine.size(), 2) << "unchanged data and a run giving the same result";
}

// Random writes against queries of every kind: each delivered result must equal a fresh run.
TEST_F(LiveQueryHubTest, ResultsKeptInPlaceEqualFreshRuns)
{
    // Covers a plain query, a limit, equality, equality with a limit, array-contains together with
    // equality on the double 1.0 against integer n values, and a subcollection.
    const QList<DocumentQuery> queries{
        DocumentQuery(QStringLiteral("cases")),
        DocumentQuery(QStringLiteral("cases")).setLimit(3),
        DocumentQuery(QStringLiteral("cases")).whereEqualTo(QStringLiteral("open"), true),
        DocumentQuery(QStringLiteral("cases"))
            .whereEqualTo(QStringLiteral("open"), false)
            .setLimit(2),
        DocumentQuery(QStringLiteral("cases"))
            .whereArrayContains(QStringLiteral("participants"), "u2")
            .whereEqualTo(QStringLiteral("n"), 1.0),
        DocumentQuery(QStringLiteral("cases/x/versions")),
    };
    QList<QList<QueryResult>> results(queries.size());
    for (qsizetype q = 0; q < queries.size(); ++q)
        watch(queries[q], &results[q]);
    // Ids whose UTF-16 order differs from their code point order, beside plain ones.
    const QStringList ids{QStringLiteral("a"),
                          QStringLiteral("B"),
                          QStringLiteral("c1"),
                          QStringLiteral("c10"),
                          QStringLiteral("c2"),
                          QString::fromUtf8("\xef\xbd\x81"),
                          QString::fromUtf8("\xf0\x9f\x98\x80"),
                          QStringLiteral("z")};
    // A fixed seed makes the same write sequence, and so any failing step number, repeat on every
    // run.
    QRandomGenerator random(23);
    // About a fifth of the writes go to the subcollection and a quarter are deletes. Checks happen
    // on about a third of the steps, so several writes often pile up before one drain.
    for (int step = 0; step < 400; ++step) {
        const QString collection =
            random.bounded(5) == 0 ? QStringLiteral("cases/x/versions") : QStringLiteral("cases");
        const QString id = ids[random.bounded(int(ids.size()))];
        if (random.bounded(4) == 0)
            write(collection, id, std::nullopt);
        else
            write(collection, id,
                  caseData(random.bounded(3), random.bounded(2) == 1, random.bounded(3)));
        if (random.bounded(3) != 0)
            continue;
        drainEvents();
        for (qsizetype q = 0; q < queries.size(); ++q) {
            ASSERT_FALSE(results[q].isEmpty());
            // The last delivered result must equal a fresh scan of the map at that moment.
            ASSERT_EQ(results[q].last(), run(queries[q])) << "step " << step << " query " << q;
        }
    }
}

TEST_F(LiveQueryHubTest, RunsFailingWithARetriedCodeEndNobodyAndRunAgain)
{
    int failing = 3;
    // This hub throws unavailable on its first three runs and then scans the map.
    LiveQueryHub hub([&](const DocumentQuery &query) {
        if (failing > 0) {
            --failing;
            throw DatabaseError(QStringLiteral("unavailable"), QStringLiteral("down"));
        }
        return run(query);
    });
    // unavailable is marked as a code to retry, so the three failures lead to further runs rather
    // than to the error handler.
    hub.retryOn(QStringLiteral("unavailable"), 1);
    m_documents.insert(QStringLiteral("cases/a"), {{QStringLiteral("open"), true}});
    QList<QueryResult> results;
    const quint64 id = hub.subscribe(
        DocumentQuery(QStringLiteral("cases")),
        [&](const QueryResult &result) { results.append(result); },
        [](const DatabaseError &error) { ADD_FAILURE() << error.message().toStdString(); });
    QElapsedTimer waited;
    waited.start();
    // Retries go through the event loop, so it is pumped in 10 ms slices until a result arrives or
    // 5000 ms pass.
    while (results.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(failing, 0);
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().value(0).id, QStringLiteral("a"));
    // The subscription that lived through the retried failures stays active.
    EXPECT_TRUE(hub.isActive(id));
}

TEST_F(LiveQueryHubTest, ErrorsEndEverySubscriberOfTheResult)
{
    int failures = 0;
    bool failing = true;
    // The second function throws data-loss for any query while failing is set.
    LiveQueryHub hub([this](const DocumentQuery &query) { return run(query); },
                     [&](const DocumentQuery &) {
                         if (failing)
                             throw DatabaseError(QStringLiteral("data-loss"),
                                                 QStringLiteral("damaged"));
                     });
    QList<quint64> subscribers;
    for (int i = 0; i < 3; ++i)
        subscribers.append(hub.subscribe(
            DocumentQuery(QStringLiteral("cases")),
            [](const QueryResult &) { ADD_FAILURE() << "a result after an error"; },
            [&](const DatabaseError &error) {
                EXPECT_EQ(error.code(), QStringLiteral("data-loss"));
                ++failures;
            }));
    drainEvents();
    // The single error of the shared result reaches all three subscribers and ends each of them,
    // and the result itself is dropped.
    EXPECT_EQ(failures, 3);
    for (const quint64 id : subscribers)
        EXPECT_FALSE(hub.isActive(id));
    EXPECT_EQ(hub.resultCount(), 0);

    // The same query afterwards starts afresh.
    failing = false;
    int results = 0;
    const quint64 next = hub.subscribe(DocumentQuery(QStringLiteral("cases")),
                                       [&](const QueryResult &) { ++results; }, {});
    drainEvents();
    EXPECT_EQ(results, 1);
    EXPECT_TRUE(hub.isActive(next));
}

// A screen that fails to load tears down its other live queries from the first error handler.
TEST_F(LiveQueryHubTest, ASubscriberRemovedByAnErrorHandlerHearsNothingMore)
{
    // The check always fails, so both subscribers of cases are due an error.
    LiveQueryHub hub([this](const DocumentQuery &query) { return run(query); },
                     [](const DocumentQuery &) {
                         throw DatabaseError(QStringLiteral("permission-denied"),
                                             QStringLiteral("refused"));
                     });
    QStringList heard;
    quint64 second = 0;
    hub.subscribe(DocumentQuery(QStringLiteral("cases")), {}, [&](const DatabaseError &) {
        heard.append(QStringLiteral("first"));
        // The first handler removes the second subscriber while errors are still being delivered,
        // so the second handler must never run.
        hub.unsubscribe(second);
    });
    second = hub.subscribe(DocumentQuery(QStringLiteral("cases")), {},
                           [&](const DatabaseError &) { heard.append(QStringLiteral("second")); });
    drainEvents();
    EXPECT_EQ(heard, QStringList{QStringLiteral("first")});
    EXPECT_FALSE(hub.isActive(second));
    // After both subscribers are gone, the hub holds neither subscribers nor results.
    EXPECT_TRUE(hub.isEmpty());
}
