// The embedded store and PostgreSQL side by side, in one run of bench_database --kinds: live-
// query delivery from a second process, 10,000 single writes, queries over those 10,000
// documents, and a 200 MB object upload and download with the peak memory of the process that
// moves it. PostgreSQL runs on a throwaway cluster with its default durability (every commit
// flushed), the embedded store with its own (WAL, flushed at checkpoints).
//
// bench_database --kinds                  runs the comparison
// bench_database --kinds-writer <kind> <target> <count>
//                                         (started by the bench) writes count changes
// bench_database --kinds-objects <kind> <target> <file> <copy>
//                                         (started by the bench) uploads file, downloads it to
//                                         copy, prints the times and the peak memory

#include "database_kinds_bench.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <backend/database/documentstore.h>
#include <backend/postgres/postgresdocumentstore.h>
#include <backend/postgres/postgresobjectstore.h>
#include <backend/storage/objectstore.h>
#include <functional>
#include <postgrescluster.h>
#include <sys/resource.h>

using namespace qv;
using namespace qv::backend;

namespace {

// Every document written by the bench and every row label is derived from this count, and the
// per-write figure divides by it.
constexpr int documentCount = 10000;
constexpr int liveChanges = 20;
// Decimal megabytes (200,000,000 bytes), not a multiple of the 1 MiB block that makeObjectFile
// writes, so its last block is trimmed.
constexpr qint64 objectBytes = 200LL * 1000 * 1000;

// A single shared stream on stdout, so that text from every function comes out in order; callers
// flush it before child processes start or the run ends.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Wall-clock time, because sender and receiver are separate processes and QElapsedTimer readings
// cannot be compared across them; it has only millisecond resolution, scaled to microseconds.
qint64 wallMicros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// Pumps the event loop in 5 ms slices, so queued deliveries such as subscription callbacks and
// QProcess state changes run on this thread while waiting; the result is `done()` checked once
// more, so a timeout still reports success if the condition became true at the end.
bool spinUntil(const std::function<bool()> &done, int boundMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Takes the list by value so sorting leaves the caller's samples untouched; for an even count it
// takes the upper middle (20 samples give index 10, the 11th smallest), and -1 marks "no samples"
// for `row`.
double median(QList<double> samples)
{
    if (samples.isEmpty())
        return -1;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Any kind other than "postgres" falls through to the embedded store, with target read as its
// path.
std::unique_ptr<AbstractDocumentStore> openDocuments(const QString &kind, const QString &target)
{
    if (kind == QLatin1String("postgres"))
        return PostgresDocumentStore::open(target);
    return DocumentStore::open(target);
}

std::shared_ptr<const AbstractObjectStore> openObjects(const QString &kind, const QString &target)
{
    if (kind == QLatin1String("postgres"))
        return PostgresObjectStore::open(target);
    return std::make_shared<const ObjectStore>(target);
}

// `ru_maxrss` is the process's high-water mark in kilobytes on Linux, so it never decreases; a
// reading taken later includes everything before it.
qint64 peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Overwrites the same document `bench/remote` each time, so the subscriber sees one changing
// document whose `sentAt` is the send time; the 150 ms pause spaces the 20 changes over about 3
// seconds so each one is delivered separately.
int runWriter(const QString &kind, const QString &target, int count)
{
    const auto store = openDocuments(kind, target);
    for (int i = 1; i <= count; ++i) {
        QThread::msleep(150);
        store->set(QStringLiteral("bench/remote"),
                   {{QStringLiteral("i"), i}, {QStringLiteral("sentAt"), wallMicros()}});
    }
    return 0;
}

// Runs in its own process so that its peak memory reflects only the store and the transfer, not
// the documents the parent has loaded.
int runObjects(const QString &kind, const QString &target, const QString &file, const QString &copy)
{
    // Read before the store is opened, giving the baseline that the last printed number is
    // compared with.
    const qint64 before = peakKilobytes();
    const auto store = openObjects(kind, target);
    QElapsedTimer clock;
    clock.start();
    const auto uploaded = store->upload(QStringLiteral("bench/object"), file);
    const double upload = clock.nsecsElapsed() / 1e6;
    clock.start();
    const auto downloaded = store->download(QStringLiteral("bench/object"), copy);
    const double download = clock.nsecsElapsed() / 1e6;
    // A size mismatch between the original and the copy counts as failure, as does either call
    // returning false.
    if (!uploaded || !downloaded || QFileInfo(copy).size() != QFileInfo(file).size()) {
        out() << "failed\n";
        return 1;
    }
    // Four space-separated numbers (upload ms, download ms, base KB, peak KB), the exact format
    // `measureObjects` parses.
    out() << upload << ' ' << download << ' ' << before << ' ' << peakKilobytes() << '\n';
    return 0;
}

// -1 in any field means "not measured", which `row` shows as "-" in the ratio column.
struct KindFigures
{
    double liveMs = -1;
    double liveMaxMs = -1;
    double writesMs = -1;
    QList<double> queryMs;
    QList<qsizetype> queryCounts;
    double uploadMs = -1;
    double downloadMs = -1;
    double baseMb = -1;
    double peakMb = -1;
};

// The order of entries fixes the order of `queryMs` and `queryCounts`, and `runComparison` indexes
// back into this table by position to label them.
const struct
{
    const char *name;
    std::function<DocumentQuery()> query;
} queryTable[] = {
    {"query, no condition (all 10,000)",
     [] {
         return DocumentQuery(QStringLiteral("cases"));
     }},
    {"query, array-contains and equality",
     [] {
         return DocumentQuery(QStringLiteral("cases"))
             .whereArrayContains(QStringLiteral("participants"), "u7")
             .whereEqualTo(QStringLiteral("open"), true);
     }},
    {"query, equality matching none",
     [] {
         return DocumentQuery(QStringLiteral("cases")).whereEqualTo(QStringLiteral("name"), "none");
     }},
    {"query, limit 1 on a rare match",
     [] {
         // "Case 9999" is the name of the last document written by `measureDocuments`, so exactly
         // one document matches.
         return DocumentQuery(QStringLiteral("cases"))
             .whereEqualTo(QStringLiteral("name"), "Case 9999")
             .setLimit(1);
     }},
};

void measureLive(AbstractDocumentStore &store, const QString &kind, const QString &target,
                 KindFigures &figures)
{
    // Appended from the subscription callback, which runs only inside `processEvents` during
    // `spinUntil`; a callback carrying the remote document adds one latency sample each time it
    // fires.
    QList<double> samples;
    const auto live = store.subscribe(
        DocumentQuery(QStringLiteral("bench")),
        [&](const QueryResult &result) {
            for (const StoredDocument &document : result) {
                if (document.id == QLatin1String("remote"))
                    samples.append(
                        (wallMicros() - document.data.value(QStringLiteral("sentAt")).toInt()) /
                        1e3);
            }
        },
        {});
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--kinds-writer"), kind, target, QString::number(liveChanges)});
    // The child opens the same target while this process keeps its store and subscription open on
    // it.
    writer.waitForStarted();
    // Wait up to 60 s for the writer to exit, then allow 2 s more for deliveries still in flight.
    spinUntil([&] { return writer.state() == QProcess::NotRunning; }, 60000);
    spinUntil([&] { return samples.size() >= liveChanges; }, 2000);
    figures.liveMs = median(samples);
    figures.liveMaxMs = samples.isEmpty() ? -1 : *std::max_element(samples.begin(), samples.end());
}

void measureDocuments(AbstractDocumentStore &store, KindFigures &figures)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < documentCount; ++i) {
        // Two participants drawn from 50 users; for i = 1 they are u1 and u7, and i = 0 gives u0
        // twice.
        const ValueList participants{QStringLiteral("u%1").arg(i % 50),
                                     QStringLiteral("u%1").arg((i * 7) % 50)};
        // Each write gets a fresh id, so all 10,000 are inserts; `open` is false for every third
        // document (i = 0, 3, 6, ...).
        store.set(QStringLiteral("cases/") + AbstractDocumentStore::newId(),
                  {{QStringLiteral("name"), QStringLiteral("Case %1").arg(i)},
                   {QStringLiteral("created"), "2024-05-01T12:30:00.000"},
                   {QStringLiteral("updated"), Timestamp(1714566600123456 + i)},
                   {QStringLiteral("open"), i % 3 != 0},
                   {QStringLiteral("participants"), participants},
                   {QStringLiteral("lastVersion"), AbstractDocumentStore::newId()}});
    }
    figures.writesMs = clock.nsecsElapsed() / 1e6;
    for (const auto &c : queryTable) {
        QList<double> samples;
        qsizetype found = 0;
        // Ten runs per query; the median damps outliers, and `found` is kept from the last run for
        // the row label.
        for (int run = 0; run < 10; ++run) {
            clock.start();
            found = store.query(c.query()).size();
            samples.append(clock.nsecsElapsed() / 1e6);
        }
        figures.queryMs.append(median(samples));
        figures.queryCounts.append(found);
    }
}

// Timings and memory come from a child process; the copy is removed afterwards so the next kind
// starts without it.
void measureObjects(const QString &kind, const QString &target, const QString &file,
                    const QString &copy, KindFigures &figures)
{
    QProcess mover;
    // Only stderr is forwarded; stdout stays captured so the four numbers can be read back.
    mover.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mover.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--kinds-objects"), kind, target, file, copy});
    mover.waitForFinished(600000);
    const QStringList values = QString::fromLatin1(mover.readAllStandardOutput())
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QFile::remove(copy);
    // A "failed" line or a missing reply leaves all four fields at -1.
    if (values.size() != 4)
        return;
    figures.uploadMs = values[0].toDouble();
    figures.downloadMs = values[1].toDouble();
    // Kilobytes to megabytes by dividing by 1024.
    figures.baseMb = values[2].toDouble() / 1024;
    figures.peakMb = values[3].toDouble() / 1024;
}

bool makeObjectFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // A fixed seed gives identical file contents on every run and for both kinds.
    QRandomGenerator generator(42);
    // With 1,048,576-byte blocks, 190 full blocks cover 199,229,440 bytes, and the 191st write is
    // trimmed to the remaining 770,560.
    for (qint64 written = 0; written < objectBytes; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.left(std::min<qint64>(block.size(), objectBytes - written))) < 0)
            return false;
    }
    return true;
}

void row(const QString &what, double embedded, double postgres, const char *unit)
{
    // Ratio of postgres to embedded: embedded 2.00 and postgres 5.00 print "2.50x"; a non-positive
    // embedded value or a missing postgres value prints "-".
    const QString ratio = embedded > 0 && postgres >= 0
                              ? QString::number(postgres / embedded, 'f', 2) + u'x'
                              : QStringLiteral("-");
    out() << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(14) << Qt::right
          << (QString::number(embedded, 'f', 2) + u' ' + QLatin1String(unit))
          << (QString::number(postgres, 'f', 2) + u' ' + QLatin1String(unit)) << qSetFieldWidth(10)
          << ratio << qSetFieldWidth(0) << '\n';
}

int runComparison()
{
    // A throwaway cluster with default durability, so each commit is flushed; it and the temporary
    // folder are removed when this function returns.
    qv::test::PostgresCluster cluster(qv::test::PostgresCluster::Durability::Default);
    if (!cluster.start()) {
        out() << "PostgreSQL cluster: " << cluster.error() << '\n';
        return 1;
    }
    const QString database = cluster.createDatabase();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("object.bin"));
    if (database.isEmpty() || !makeObjectFile(file)) {
        out() << "cannot prepare the bench: " << cluster.error() << '\n';
        return 1;
    }
    const QString embeddedData = folder.filePath(QStringLiteral("embedded"));
    const struct
    {
        QString kind;
        QString target;
    } kinds[] = {{QStringLiteral("embedded"), embeddedData},
                 {QStringLiteral("postgres"), database}};
    KindFigures figures[2];
    // Each kind runs live delivery, then documents, then objects against one store opened for it.
    for (int k = 0; k < 2; ++k) {
        out() << "measuring " << kinds[k].kind << "...\n";
        // Flush so the progress line appears before the child processes write to the same
        // terminal.
        out().flush();
        const auto store = openDocuments(kinds[k].kind, kinds[k].target);
        measureLive(*store, kinds[k].kind, kinds[k].target, figures[k]);
        measureDocuments(*store, figures[k]);
        measureObjects(kinds[k].kind, kinds[k].target, file,
                       folder.filePath(QStringLiteral("copy.bin")), figures[k]);
    }
    const KindFigures &e = figures[0];
    const KindFigures &p = figures[1];
    out() << '\n'
          << qSetFieldWidth(44) << Qt::left << "" << qSetFieldWidth(14) << Qt::right << "embedded"
          << "postgres" << qSetFieldWidth(10) << "pg/emb" << qSetFieldWidth(0) << '\n';
    row(QStringLiteral("live query, other process, median"), e.liveMs, p.liveMs, "ms");
    row(QStringLiteral("live query, other process, max"), e.liveMaxMs, p.liveMaxMs, "ms");
    row(QStringLiteral("10,000 single writes"), e.writesMs, p.writesMs, "ms");
    row(QStringLiteral("  per write"), e.writesMs / documentCount, p.writesMs / documentCount,
        "ms");
    for (qsizetype i = 0; i < e.queryMs.size() && i < p.queryMs.size(); ++i)
        row(QStringLiteral("%1 [%2]").arg(QLatin1String(queryTable[i].name)).arg(e.queryCounts[i]),
            e.queryMs[i], p.queryMs[i], "ms");
    row(QStringLiteral("200 MB object upload"), e.uploadMs, p.uploadMs, "ms");
    row(QStringLiteral("200 MB object download"), e.downloadMs, p.downloadMs, "ms");
    row(QStringLiteral("  peak memory of the moving process"), e.peakMb, p.peakMb, "MB");
    row(QStringLiteral("  of which before the transfer"), e.baseMb, p.baseMb, "MB");
    out().flush();
    return 0;
}

} // namespace

// `args[0]` is the program; the arguments must match one of the three shapes exactly, and any
// other count or flag gives an empty optional.
std::optional<int> runKindsBench(const QStringList &args)
{
    if (args.size() == 2 && args[1] == QLatin1String("--kinds"))
        return runComparison();
    if (args.size() == 5 && args[1] == QLatin1String("--kinds-writer"))
        return runWriter(args[2], args[3], args[4].toInt());
    if (args.size() == 6 && args[1] == QLatin1String("--kinds-objects"))
        return runObjects(args[2], args[3], args[4], args[5]);
    return std::nullopt;
}
