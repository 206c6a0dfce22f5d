// Prints how fast the embedded document store delivers live-query results, in one process and
// from a second process on the same data folder, and how long queries over 10,000 documents
// take, in the store and through the client and plugin channels, and what one small call
// through the channels costs.
//
// bench_database            runs the figures
// bench_database --round-trips   only the cost of small calls through the channels
// bench_database --channel-queries   only queries of 10,000 documents, in the store and
//                            through the channels, against the sqlite3 shell's floor
// bench_database --contention   only updates of a few documents by several processes at once
// bench_database --updater <folder> <prefix> <count> <documents>   (started by the bench
//                            itself) adds count fields to the documents in turn
// bench_database --mixed-count <n> --unfiltered-count <n>   the figures with other numbers of
//                            live queries in the large scenarios (1,000 each by default)
// bench_database --writer <folder> <count>   (started by the bench itself) writes count
//                            changes, one every 150 ms, each stamped with its wall-clock time
// bench_database --kinds     the embedded store and PostgreSQL side by side (see
//                            database_kinds_bench.cpp)
// bench_database --live-queries <folder> <mixed|unfiltered|workspace> <count>   (started by
//                            the bench itself) many live queries over the filled folder

#include "database_kinds_bench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <backend/core/backendapp.h>
#include <backend/database/documentstore.h>
#include <client/core/backenderror.h>
#include <client/core/clientbinding.h>
#include <client/database/firestore.h>
#include <engine/pluginregistrar.h>
#include <functional>
#include <optional>
#include <plugins/database/databaseplugin.h>

using namespace qv;
using namespace qv::backend;

namespace {

// The number of cases fillCollection writes, which the queries and live queries then scan.
constexpr int documentCount = 10000;
// The live queries of the large scenarios; --mixed-count and --unfiltered-count change them.
int mixedCount = 1000;
int unfilteredCount = 1000;

// Wall-clock microseconds at millisecond resolution (milliseconds times 1000). It is used because
// two processes cannot share a QElapsedTimer; this is why the cross-process figure says ms clock.
qint64 wallMicros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// A single stdout stream shared by every report; each report flushes it, so lines appear before
// child processes forwarded to the same terminal print theirs.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// samples are in whatever unit the caller uses; print sorts them in place.
struct Figures
{
    QList<double> samples;

    void print(const char *what, const char *unit = "ms")
    {
        std::sort(samples.begin(), samples.end());
        if (samples.isEmpty()) {
            out() << what << ": no samples\n";
            return;
        }
        // With an even count this takes the upper middle: 20 samples give index 10, the eleventh
        // smallest.
        const double median = samples[samples.size() / 2];
        double sum = 0;
        for (double s : samples)
            sum += s;
        out() << qSetFieldWidth(0) << what << ": median " << QString::number(median, 'f', 3) << ' '
              << unit << ", mean " << QString::number(sum / samples.size(), 'f', 3) << ", max "
              << QString::number(samples.last(), 'f', 3) << ' ' << unit << " (" << samples.size()
              << " runs)\n";
        out().flush();
    }
};

// Pumps the event loop in slices of at most 5 ms, so that store deliveries, coroutine resumptions
// and QProcess state changes run. done is checked once more at the end, so a result from the last
// slice counts. No caller checks the result, so a timeout shows up as a sample near the bound.
bool spinUntil(const std::function<bool()> &done, int boundMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void resetPeakMemory()
{
    // Linux resets the process's peak resident size when 5 is written here.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// field includes its colon. The kB figure is turned into MB, and the result is 0 if the file or
// the line is missing.
double memoryMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The live queries of one scenario: mixed ones as many people's workspaces and searches
// would hold them, the same unfiltered one many times, or the workspace's four.
QList<DocumentQuery> scenarioQueries(const QString &kind, int count)
{
    // In unfiltered mode every query is the whole collection. In mixed mode the queries cycle by i
    // % 4 (whole collection, array-contains user, that plus open, name equal to "Case i") over
    // users u0 to u49: i = 57 asks for u7, and i = 7 asks for name "Case 7".
    QList<DocumentQuery> queries;
    const QString cases = QStringLiteral("cases");
    const QString participants = QStringLiteral("participants");
    for (int i = 0; i < count; ++i) {
        const QString user = QStringLiteral("u%1").arg(i % 50);
        if (kind == QLatin1String("unfiltered")) {
            queries.append(DocumentQuery(cases));
            continue;
        }
        switch (i % 4) {
        case 0:
            queries.append(DocumentQuery(cases));
            break;
        case 1:
            queries.append(DocumentQuery(cases).whereArrayContains(participants, user));
            break;
        case 2:
            queries.append(DocumentQuery(cases)
                               .whereArrayContains(participants, user)
                               .whereEqualTo(QStringLiteral("open"), true));
            break;
        default:
            queries.append(DocumentQuery(cases).whereEqualTo(QStringLiteral("name"),
                                                             QStringLiteral("Case %1").arg(i)));
            break;
        }
    }
    return queries;
}

// fillCollection gives version i the case case-(i % 10), so the versions query matches version-7
// and version-17. The last query keeps version-7's recipients that are not the sender.
QList<DocumentQuery> workspaceQueries()
{
    const QString participants = QStringLiteral("participants");
    return {DocumentQuery(QStringLiteral("cases"))
                .whereArrayContains(participants, "u7")
                .whereEqualTo(QStringLiteral("open"), true),
            DocumentQuery(QStringLiteral("versions"))
                .whereEqualTo(QStringLiteral("caseId"), "case-7")
                .whereArrayContains(participants, "u7"),
            DocumentQuery(QStringLiteral("versiondocuments"))
                .whereEqualTo(QStringLiteral("versionId"), "version-7"),
            DocumentQuery(QStringLiteral("versionusers"))
                .whereEqualTo(QStringLiteral("versionId"), "version-7")
                .whereEqualTo(QStringLiteral("sender"), false)};
}

// Run in a process of its own, so that its peak memory is its own.
int runLiveQueries(const QString &folder, const QString &kind, int count)
{
    // Opens the folder written by the parent process.
    const std::unique_ptr<DocumentStore> store = DocumentStore::open(folder);
    const bool workspace = kind == QLatin1String("workspace");
    const QList<DocumentQuery> queries =
        workspace ? workspaceQueries() : scenarioQueries(kind, count);
    const QString label = workspace ? QStringLiteral("the workspace's four live queries")
                                    : QStringLiteral("%1 %2 live queries").arg(count).arg(kind);
    // RSS before subscribing. Resetting the peak here makes VmHWM below cover only subscribing and
    // the writes.
    const double baseMb = memoryMb("VmRSS:");
    resetPeakMemory();

    // received[i] counts the results delivered to query i. Each callback captures its own index by
    // value and the list by reference.
    QList<int> received(queries.size(), 0);
    std::vector<std::unique_ptr<LiveQuery>> live;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < queries.size(); ++i)
        live.push_back(store->subscribe(
            queries[i], [&received, i](const QueryResult &) { ++received[i]; }, {}));
    const auto allAtLeast = [&](const QList<int> &wanted) {
        for (qsizetype i = 0; i < received.size(); ++i) {
            if (received[i] < wanted[i])
                return false;
        }
        return true;
    };
    // Waits up to ten minutes until every query has its first result; the time covers subscribing
    // and the initial deliveries.
    spinUntil([&] { return allAtLeast(QList<int>(queries.size(), 1)); }, 600000);
    out() << label
          << ", first results of all: " << QString::number(clock.nsecsElapsed() / 1e6, 'f', 1)
          << " ms\n";

    // Each write changes a document that the unfiltered queries, those of user u7 and, in the
    // workspace, the recipient list return; the others stay as they are.
    const QString path =
        workspace ? QStringLiteral("versionusers/bench") : QStringLiteral("cases/zz-bench");
    // In the workspace scenario this is a non-sender recipient of version-7, which the fourth
    // workspace query matches; otherwise it is an open case with u7 as participant.
    ValueMap data = workspace ? ValueMap{{QStringLiteral("versionId"), "version-7"},
                                         {QStringLiteral("sender"), false}}
                              : ValueMap{{QStringLiteral("name"), "Case bench"},
                                         {QStringLiteral("open"), true},
                                         {QStringLiteral("participants"), ValueList{"u7"}}};
    Figures figures;
    // The four workspace queries are timed over 200 writes, the large scenarios over 10.
    const int writes = workspace ? 200 : 10;
    std::optional<ValueMap> previous;
    // A write is expected to deliver to each query on the path's collection that matches the new
    // data or matched the previous data, since leaving a result also changes it. The field i
    // changes on every write, so each write differs. On the first write nothing previous exists,
    // so only new matches count.
    for (int w = 0; w < writes; ++w) {
        data.insert(QStringLiteral("i"), w);
        QList<int> wanted = received;
        for (qsizetype i = 0; i < queries.size(); ++i) {
            // "cases/zz-bench" starts with "cases/", so queries on other collections such as
            // versions are never expected to deliver.
            const bool here = path.startsWith(queries[i].collection() + QLatin1Char('/'));
            if (here && (queries[i].matches(data) || (previous && queries[i].matches(*previous))))
                ++wanted[i];
        }
        clock.start();
        store->set(path, data);
        spinUntil([&] { return allAtLeast(wanted); }, 600000);
        figures.samples.append(clock.nsecsElapsed() / 1e6);
        previous = data;
    }
    figures.print(qPrintable(label + QStringLiteral(", write to delivery")));
    out() << label << ", peak memory " << QString::number(memoryMb("VmHWM:"), 'f', 0) << " MB ("
          << QString::number(baseMb, 'f', 0) << " MB before subscribing)\n";
    out().flush();
    return 0;
}

// Updates shared/doc0, doc1, ... in turn: i = 5 with 3 documents adds field prefix + "5" to doc2.
// The exit code reports the failure count to the parent, capped at 100 so that it fits an exit
// status.
int runUpdater(const QString &folder, const QString &prefix, int count, int documents)
{
    const std::unique_ptr<DocumentStore> store = DocumentStore::open(folder);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        try {
            store->update(QStringLiteral("shared/doc%1").arg(i % documents),
                          {{prefix + QString::number(i), i}});
        } catch (const DatabaseError &) {
            ++failed;
        }
    }
    return std::min(failed, 100);
}

// Several processes adding fields to the same few documents at once, as people saving into
// one case do: how long it takes, and what was tried, failed and lost.
void contendedUpdates(int processes, int updates, int documents)
{
    // The empty documents are created by a store that is closed at the end of the block, before
    // any updater starts.
    QTemporaryDir folder;
    {
        const std::unique_ptr<DocumentStore> store = DocumentStore::open(folder.path());
        for (int d = 0; d < documents; ++d)
            store->set(QStringLiteral("shared/doc%1").arg(d), {});
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> updaters;
    for (int p = 0; p < processes; ++p) {
        updaters.push_back(std::make_unique<QProcess>());
        updaters.back()->setProcessChannelMode(QProcess::ForwardedChannels);
        // The prefixes p0-, p1-, ... make every field name unique across processes and updates, so
        // each stored update adds exactly one field.
        updaters.back()->start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--updater"), folder.path(),
                                QStringLiteral("p%1-").arg(p), QString::number(updates),
                                QString::number(documents)});
    }
    // When each one is done shows whether they took fair turns.
    QList<double> finished(processes, -1);
    spinUntil(
        [&] {
            for (int p = 0; p < processes; ++p) {
                if (finished[p] < 0 && updaters[p]->state() == QProcess::NotRunning)
                    finished[p] = clock.nsecsElapsed() / 1e9;
            }
            return !finished.contains(-1);
        },
        600000);
    // The exit codes add up to the failed updates of all processes.
    int failed = 0;
    for (const auto &updater : updaters)
        failed += updater->exitCode();
    std::sort(finished.begin(), finished.end());
    const double seconds = clock.nsecsElapsed() / 1e9;
    const std::unique_ptr<DocumentStore> store = DocumentStore::open(folder.path());
    int kept = 0;
    for (int d = 0; d < documents; ++d)
        kept += int(store->get(QStringLiteral("shared/doc%1").arg(d)).data.size());
    const int tried = processes * updates;
    out() << processes << " processes x " << updates << " updates on " << documents
          << " documents: " << QString::number(seconds, 'f', 1) << " s, tried " << tried
          << ", failed " << failed << ", lost " << (tried - failed - kept)
          << "; first process done after " << QString::number(finished.first(), 'f', 1) << " s\n";
    out().flush();
}

// Runs the scenario in a child and blocks until it ends; the child's output goes straight to this
// terminal.
void liveQueriesAtScale(const QString &folder, const QString &kind, int count)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--live-queries"), folder, kind, QString::number(count)});
    child.waitForStarted();
    child.waitForFinished(-1);
}

// The 150 ms pause between writes leaves room for each change to be delivered separately. sentAt
// lets the reader compute latency on the shared wall clock.
int runWriter(const QString &folder, int count)
{
    const std::unique_ptr<DocumentStore> store = DocumentStore::open(folder);
    for (int i = 1; i <= count; ++i) {
        QThread::msleep(150);
        store->set(QStringLiteral("bench/remote"),
                   {{QStringLiteral("i"), i}, {QStringLiteral("sentAt"), wallMicros()}});
    }
    return 0;
}

// The first callback is the initial result. Each of the 200 writes is then timed until the
// callback count rises past its value before the write.
void liveQueryInOneProcess(DocumentStore &store)
{
    Figures figures;
    QElapsedTimer clock;
    int received = 0;
    const auto live = store.subscribe(DocumentQuery(QStringLiteral("bench")),
                                      [&](const QueryResult &) { ++received; }, {});
    spinUntil([&] { return received == 1; });
    for (int i = 0; i < 200; ++i) {
        const int before = received;
        clock.start();
        store.set(QStringLiteral("bench/local"), {{QStringLiteral("i"), i}});
        spinUntil([&] { return received > before; });
        figures.samples.append(clock.nsecsElapsed() / 1e6);
    }
    figures.print("live query, write to delivery, one process");
}

// Every delivered result that holds the document remote adds a sample: the wall-clock time now
// minus its sentAt, in milliseconds.
void liveQueryAcrossProcesses(DocumentStore &store, const QString &folder)
{
    constexpr int changes = 20;
    Figures figures;
    const auto live = store.subscribe(
        DocumentQuery(QStringLiteral("bench")),
        [&](const QueryResult &result) {
            for (const StoredDocument &document : result) {
                if (document.id == QLatin1String("remote"))
                    figures.samples.append(
                        (wallMicros() - document.data.value(QStringLiteral("sentAt")).toInt()) /
                        1e3);
            }
        },
        {});
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--writer"), folder, QString::number(changes)});
    writer.waitForStarted();
    spinUntil([&] { return writer.state() == QProcess::NotRunning; }, 30000);
    // After the writer exits, waits up to one more second for deliveries still on their way.
    spinUntil([&] { return figures.samples.size() > changes; }, 1000);
    figures.print("live query, write to delivery, second process (ms clock)");
    // The poll interval is printed next to the figure because another process's writes reach this
    // store by polling.
    out() << "  (poll interval " << DocumentStore::pollIntervalMs << " ms)\n";
}

// Case i's participants are u(i % 50) and u(7i % 50), so i = 1 has u1 and u7. u7 appears when i %
// 50 is 1 or 7, in 400 of the 10,000 cases, and two thirds of all cases are open (i % 3 != 0).
void fillCollection(DocumentStore &store)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < documentCount; ++i) {
        const ValueList participants{QStringLiteral("u%1").arg(i % 50),
                                     QStringLiteral("u%1").arg((i * 7) % 50)};
        store.set(QStringLiteral("cases/") + DocumentStore::newId(),
                  {{QStringLiteral("name"), QStringLiteral("Case %1").arg(i)},
                   {QStringLiteral("created"), "2024-05-01T12:30:00.000"},
                   {QStringLiteral("updated"), Timestamp(1714566600123456 + i)},
                   {QStringLiteral("open"), i % 3 != 0},
                   {QStringLiteral("participants"), participants},
                   {QStringLiteral("lastVersion"), DocumentStore::newId()}});
    }
    // A case's versions, their documents and recipients, for the workspace's live queries.
    for (int i = 0; i < 20; ++i) {
        const QString version = QStringLiteral("version-%1").arg(i);
        store.set(QStringLiteral("versions/") + version,
                  {{QStringLiteral("caseId"), QStringLiteral("case-%1").arg(i % 10)},
                   {QStringLiteral("participants"), ValueList{"u7", "u8"}}});
        for (int j = 0; j < 3; ++j) {
            const QString id = version + QStringLiteral("-%1").arg(j);
            store.set(QStringLiteral("versiondocuments/") + id,
                      {{QStringLiteral("versionId"), version}});
            store.set(QStringLiteral("versionusers/") + id,
                      {{QStringLiteral("versionId"), version}, {QStringLiteral("sender"), j == 0}});
        }
    }
    out() << "writing " << documentCount
          << " documents one by one: " << QString::number(clock.nsecsElapsed() / 1e6, 'f', 1)
          << " ms\n";
}

void queries(DocumentStore &store)
{
    const struct
    {
        const char *name;
        DocumentQuery query;
    } table[] = {
        {"query over 10,000 documents, no condition (all returned)",
         DocumentQuery(QStringLiteral("cases"))},
        {"query over 10,000 documents, array-contains and equality (~2%)",
         DocumentQuery(QStringLiteral("cases"))
             .whereArrayContains(QStringLiteral("participants"), "u7")
             .whereEqualTo(QStringLiteral("open"), true)},
        {"query over 10,000 documents, equality matching none",
         DocumentQuery(QStringLiteral("cases")).whereEqualTo(QStringLiteral("name"), "none")},
        {"query over 10,000 documents, limit 1 on a rare match",
         DocumentQuery(QStringLiteral("cases"))
             .whereEqualTo(QStringLiteral("name"), "Case 9999")
             .setLimit(1)},
    };
    // Each query runs 20 times; the count printed is from the last run.
    for (const auto &c : table) {
        Figures figures;
        qsizetype found = 0;
        for (int run = 0; run < 20; ++run) {
            QElapsedTimer clock;
            clock.start();
            found = store.query(c.query).size();
            figures.samples.append(clock.nsecsElapsed() / 1e6);
        }
        figures.print(c.name);
        out() << "  (" << found << " documents)\n";
    }
}

// done is set after success and after failure alike, so the caller's wait ends either way; on
// failure found is left as it was.
QCoro::Task<> clientQuery(client::Query query, qsizetype *found, bool *done)
{
    try {
        const client::QuerySnapshot snapshot = co_await query.get();
        *found = snapshot.size();
    } catch (const client::BackendError &error) {
        out() << "client query failed: " << error.text() << '\n';
    }
    *done = true;
}

// The gets run one after another, so the total time divided by count gives the time per call.
QCoro::Task<> clientGets(client::DocumentReference document, int count, bool *done)
{
    try {
        for (int i = 0; i < count; ++i)
            co_await document.get();
    } catch (const client::BackendError &error) {
        out() << "client get failed: " << error.text() << '\n';
    }
    *done = true;
}

QCoro::Task<> clientQueries(client::Query query, int count, bool *done)
{
    try {
        for (int i = 0; i < count; ++i)
            co_await query.get();
    } catch (const client::BackendError &error) {
        out() << "client query failed: " << error.text() << '\n';
    }
    *done = true;
}

// Groups alternate 0, 1, 0, 1, 0, so group 1 holds p1 and p3, the "2 of 5" timed below.
QCoro::Task<> writePeople(client::CollectionReference people, bool *done)
{
    for (int i = 0; i < 5; ++i) {
        const ValueMap data{{QStringLiteral("name"), QStringLiteral("Person %1").arg(i)},
                            {QStringLiteral("group"), i % 2}};
        co_await people.doc(QStringLiteral("p%1").arg(i)).set(data);
    }
    *done = true;
}

// The cost of one call through the channels, for the many small calls that services make.
void roundTrips()
{
    constexpr int calls = 2000;
    const client::CollectionReference people =
        client::Firestore::instance()->collection(QStringLiteral("people"));
    bool written = false;
    writePeople(people, &written);
    spinUntil([&] { return written; });
    // Each of the 5 runs makes 2000 calls; nanoseconds / 1e3 / calls gives microseconds per call.
    const auto time = [](const char *what, const std::function<void(bool *)> &start) {
        Figures figures;
        for (int run = 0; run < 5; ++run) {
            bool done = false;
            QElapsedTimer clock;
            clock.start();
            start(&done);
            spinUntil([&] { return done; }, 60000);
            figures.samples.append(clock.nsecsElapsed() / 1e3 / calls);
        }
        figures.print(what, "us");
    };
    time("client get over channels, one small document, per call",
         [&](bool *done) { clientGets(people.doc(QStringLiteral("p1")), calls, done); });
    time("client query over channels, equality with 2 of 5 small documents, per call",
         [&](bool *done) {
             clientQueries(people.whereEqualTo(QStringLiteral("group"), 1), calls, done);
         });
}

// The sqlite3 shell's own timing of statement (its start-up not counted), the least that
// reading the same rows takes. The shell's first run also reads the schema and the cache, so
// it is left out; the shell times to the millisecond, so the mean of several runs counts.
double sqliteFloorMs(const QString &file, const QByteArray &statement)
{
    constexpr int repeats = 8;
    QList<double> means;
    for (int shellRun = 0; shellRun < 5; ++shellRun) {
        QProcess shell;
        // sqlite3 must be on PATH; if it does not start, nothing is counted and the floor is 0.
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
        // Output goes to /dev/null. The statement runs once untimed to warm the shell, then the
        // timer is turned on and it runs 8 more times.
        shell.write(".output /dev/null\n" + statement + "\n.timer on\n" +
                    QByteArray(statement + '\n').repeated(repeats));
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
        // "Run Time: real 0.002 user 0.001612 sys 0.000000"
        double sum = 0;
        int counted = 0;
        for (const QByteArray &line : shell.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            // Only the timer's eight-word lines count, and words[3] is the real time in seconds.
            if (words.size() == 8 && words[0] == "Run") {
                sum += words[3].toDouble() * 1e3;
                ++counted;
            }
        }
        if (counted)
            means.append(sum / counted);
    }
    std::sort(means.begin(), means.end());
    // The median of the five shells' means.
    return means.isEmpty() ? 0 : means[means.size() / 2];
}

// With readData, every document's fields are read to include that cost. The snapshot is handed
// back through into for counting and comparing.
QCoro::Task<> clientQueryRead(client::Query query, bool readData, client::QuerySnapshot *into,
                              bool *done)
{
    try {
        *into = co_await query.get();
        if (readData) {
            for (const client::DocumentSnapshot &document : into->docs())
                document.data();
        }
    } catch (const client::BackendError &error) {
        out() << "client query failed: " << error.text() << '\n';
    }
    *done = true;
}

// Documents are compared position by position, so equal sets in a different order count as
// different.
bool sameDocuments(const client::QuerySnapshot &snapshot, const QueryResult &stored)
{
    if (snapshot.size() != stored.size())
        return false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const client::DocumentSnapshot &document = snapshot.docs()[i];
        if (document.id() != stored[i].id || document.path() != stored[i].path ||
            !document.exists() || document.data() != stored[i].data)
            return false;
    }
    return true;
}

// Queries of the 10,000 documents through the client, the channels and the plugin, side by
// side with the sqlite3 shell reading the same rows, and checked against the store's result.
void channelQueriesAgainstFloor(const QString &folder, DocumentStore &store)
{
    const client::CollectionReference cases =
        client::Firestore::instance()->collection(QStringLiteral("cases"));
    const struct
    {
        const char *name;
        client::Query query;
        DocumentQuery stored;
        QByteArray sql;
    } table[] = {
        {"all 10,000", cases, DocumentQuery(QStringLiteral("cases")),
         "SELECT id, data FROM documents WHERE collection = 'cases' ORDER BY id;"},
        {"array-contains and equality (~2%)",
         cases.whereArrayContains(QStringLiteral("participants"), "u7")
             .whereEqualTo(QStringLiteral("open"), true),
         DocumentQuery(QStringLiteral("cases"))
             .whereArrayContains(QStringLiteral("participants"), "u7")
             .whereEqualTo(QStringLiteral("open"), true),
         "SELECT d.id, d.data FROM field_index AS f CROSS JOIN documents AS d"
         " ON d.collection = f.collection AND d.id = f.doc_id WHERE f.collection = 'cases'"
         " AND f.field = 'participants' AND f.kind = 1 AND f.value IN (X'" +
             QByteArray("su7").toHex() + "') ORDER BY f.doc_id;"},
    };
    for (const auto &c : table) {
        const double floor = sqliteFloorMs(DocumentStore::fileName(folder), c.sql);
        const QueryResult expected = store.query(c.stored);
        for (const bool readData : {false, true}) {
            Figures figures;
            client::QuerySnapshot snapshot;
            for (int run = 0; run < 15; ++run) {
                // The previous result is freed first, outside the time taken.
                snapshot = {};
                bool done = false;
                QElapsedTimer clock;
                clock.start();
                clientQueryRead(c.query, readData, &snapshot, &done);
                spinUntil([&] { return done; });
                figures.samples.append(clock.nsecsElapsed() / 1e6);
            }
            std::sort(figures.samples.begin(), figures.samples.end());
            const double median = figures.samples[figures.samples.size() / 2];
            out() << "channel query, " << c.name
                  << (readData ? ", every document's fields read" : ", snapshot in hand") << ": "
                  << QString::number(median, 'f', 2) << " ms, sqlite3 floor "
                  << QString::number(floor, 'f', 2) << " ms, ratio "
                  << QString::number(median / floor, 'f', 2) << " (goal 2), " << snapshot.size()
                  << " documents "
                  << (sameDocuments(snapshot, expected) ? "equal to" : "DIFFERENT FROM")
                  << " the store's\n";
            out().flush();
        }
    }
}

// Prepares the backend on folder, then joins a messenger pair: the native end hosts the database
// plugin and the module end serves the client. Client calls therefore cross both ends to reach the
// store. Each exit clears the client's messenger before resetting the backend.
void queriesThroughChannels(const QString &folder, bool roundTripsOnly = false,
                            DocumentStore *store = nullptr)
{
    QString error;
    if (!BackendApp::initializeForTesting(folder, &error)) {
        out() << "backend app: " << error << '\n';
        return;
    }
    // Both ends stay owned here until the function returns, after the client has let go of its
    // messenger.
    auto [native, module] = engine::BinaryMessenger::createPair();
    engine::PluginRegistrar registrar(QStringLiteral("database"), native.get());
    registerCloudDatabasePlugin(&registrar);
    client::ClientBinding::setMessenger(module.get());

    if (roundTripsOnly) {
        roundTrips();
        client::ClientBinding::setMessenger(nullptr);
        BackendApp::resetForTesting();
        return;
    }
    const client::CollectionReference cases =
        client::Firestore::instance()->collection(QStringLiteral("cases"));
    const struct
    {
        const char *name;
        client::Query query;
    } table[] = {
        {"client query over channels, all 10,000 returned", cases},
        {"client query over channels, array-contains and equality",
         cases.whereArrayContains(QStringLiteral("participants"), "u7")
             .whereEqualTo(QStringLiteral("open"), true)},
    };
    for (const auto &c : table) {
        Figures figures;
        qsizetype found = 0;
        for (int run = 0; run < 10; ++run) {
            bool done = false;
            QElapsedTimer clock;
            clock.start();
            clientQuery(c.query, &found, &done);
            spinUntil([&] { return done; });
            figures.samples.append(clock.nsecsElapsed() / 1e6);
        }
        figures.print(c.name);
        out() << "  (" << found << " documents)\n";
    }
    // The comparison with sqlite3 runs only when a store is passed to check results against.
    if (store)
        channelQueriesAgainstFloor(folder, *store);
    roundTrips();
    client::ClientBinding::setMessenger(nullptr);
    BackendApp::resetForTesting();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        // Child modes are checked first and need exact argument counts, since the bench starts
        // those processes with fixed arguments.
        if (args.size() == 4 && args[1] == QLatin1String("--writer"))
            return runWriter(args[2], args[3].toInt());
        // runKindsBench returns a value only when it handles the arguments itself.
        if (const std::optional<int> kinds = runKindsBench(args))
            return *kinds;
        if (args.size() == 5 && args[1] == QLatin1String("--live-queries"))
            return runLiveQueries(args[2], args[3], args[4].toInt());
        if (args.size() == 6 && args[1] == QLatin1String("--updater"))
            return runUpdater(args[2], args[3], args[4].toInt(), args[5].toInt());
        if (args.size() == 2 && args[1] == QLatin1String("--contention")) {
            contendedUpdates(2, 3000, 1);
            contendedUpdates(8, 1000, 3);
            return 0;
        }

        QTemporaryDir folder;
        // The counts are read wherever they appear; a flag in last place, with no value after it,
        // is ignored.
        for (qsizetype i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == QLatin1String("--mixed-count"))
                mixedCount = args[i + 1].toInt();
            else if (args[i] == QLatin1String("--unfiltered-count"))
                unfilteredCount = args[i + 1].toInt();
        }
        if (args.size() == 2 && args[1] == QLatin1String("--round-trips")) {
            queriesThroughChannels(folder.path(), true);
            return 0;
        }
        if (args.size() == 2 && args[1] == QLatin1String("--channel-queries")) {
            const std::unique_ptr<DocumentStore> store = DocumentStore::open(folder.path());
            fillCollection(*store);
            queries(*store);
            queriesThroughChannels(folder.path(), false, store.get());
            return 0;
        }
        std::unique_ptr<DocumentStore> store = DocumentStore::open(folder.path());
        liveQueryInOneProcess(*store);
        liveQueryAcrossProcesses(*store, folder.path());
        fillCollection(*store);
        queries(*store);
        {
            Figures figures;
            int received = 0;
            // Every write below puts u7 into cases/zz-new, so each write changes this query's
            // result and must be delivered.
            const auto live =
                store->subscribe(DocumentQuery(QStringLiteral("cases"))
                                     .whereArrayContains(QStringLiteral("participants"), "u7"),
                                 [&](const QueryResult &) { ++received; }, {});
            spinUntil([&] { return received == 1; });
            for (int i = 0; i < 20; ++i) {
                const int before = received;
                QElapsedTimer clock;
                clock.start();
                store->set(
                    QStringLiteral("cases/zz-new"),
                    {{QStringLiteral("participants"), ValueList{"u7"}}, {QStringLiteral("i"), i}});
                spinUntil([&] { return received > before; });
                figures.samples.append(clock.nsecsElapsed() / 1e6);
            }
            figures.print("live query over 10,000 documents, write to delivery");
        }
        // The parent's store is closed while the child processes use the folder, and reopened
        // afterwards for the channel queries.
        store.reset();
        liveQueriesAtScale(folder.path(), QStringLiteral("workspace"), 4);
        liveQueriesAtScale(folder.path(), QStringLiteral("mixed"), mixedCount);
        liveQueriesAtScale(folder.path(), QStringLiteral("unfiltered"), unfilteredCount);
        store = DocumentStore::open(folder.path());
        queriesThroughChannels(folder.path(), false, store.get());
    } catch (const DatabaseError &error) {
        out() << "failed: " << error.code() << ": " << error.message() << '\n';
        return 1;
    }
    return 0;
}
