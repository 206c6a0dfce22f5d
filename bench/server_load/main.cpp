// Many simulated people working at once against quorvel-server processes over one PostgreSQL
// database on loopback: each client has its own WebSocket and session, signs in, keeps the
// workspace's four live queries and works through the calls of a working day (opening cases,
// marking versions read, searching, sending versions with two small documents, signing in),
// with a pause between actions. Prints per number of clients and of server processes the calls
// per second, call latency, the delivery time of writes to other people's live queries, the
// peak memory of the servers and of PostgreSQL, the memory per idle connection, and errors.
//
// bench_server_load [--clients 50,200,1000] [--servers 1,2] [--seconds 30] [--warmup 5]
//                   [--think-ms 1000] [--threads 4] [--server <quorvel-server>] [--server
//                   <quorvel-server>]
// --think-ms 0 keeps every client busy without pauses: the calls per second are then what the
// servers carry at most.

#include "clientpool.h"
#include "loaddeployment.h"
#include "loadworld.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QTextStream>
#include <QThread>
#include <functional>
#include <map>

using namespace qv::bench;

namespace {

// Static, so every print shares one stream and buffer on stdout; printRow and main flush it.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Keeps only positive numbers: "1, ,0,x,5" gives [1, 5]. An empty result makes main show the help.
QList<int> numbers(const QString &text)
{
    QList<int> values;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int value = part.trimmed().toInt(); value > 0)
            values.append(value);
    return values;
}

// Polls every 100 ms and samples memory on each pass so server peaks are caught while waiting;
// after the timeout it returns whether the condition holds then.
bool waitUntil(const std::function<bool()> &done, qint64 timeoutMs, LoadDeployment &deployment)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs) {
        QThread::msleep(100);
        deployment.sampleMemory();
    }
    return done();
}

struct Options
{
    int seconds = 30;
    int warmup = 5;
    int thinkMs = 1000;
    int threads = 4;
};

// -1 marks a figure without samples; number prints it as "-".
struct RunFigures
{
    int clients = 0;
    int servers = 0;
    int started = 0;
    double callsPerSecond = 0;
    double p50 = -1, p99 = -1, max = -1;
    double live50 = -1, live99 = -1;
    qsizetype deliveries = 0;
    double serversMb = 0, postgresMb = 0, idleKb = 0;
    QMap<QString, int> errors;
    int errorCount = 0;
};

RunFigures runOnce(LoadDeployment &deployment, const LoadWorld &world, int clients, int servers,
                   const Options &options)
{
    RunFigures run;
    run.clients = clients;
    run.servers = servers;
    // A row with only an error is returned, the other figures left at their defaults.
    if (!deployment.startServers(servers)) {
        out() << deployment.error() << '\n';
        run.errors[QStringLiteral("servers did not start")] = 1;
        run.errorCount = 1;
        return run;
    }
    // Peaks are reset after the servers start; the pause lets them settle before baseKb is read as
    // their memory without clients.
    deployment.resetPeaks();
    QThread::msleep(300);
    const qint64 baseKb = deployment.serversKb();

    // The deployment's certificate is added as a CA and the peer is verified, so the wss
    // connections check the servers' certificate.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile ca(deployment.certificateFile());
    if (ca.open(QIODevice::ReadOnly))
        tls.addCaCertificates(QSslCertificate::fromData(ca.readAll(), QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);

    ClientPool pool(options.threads);
    for (int i = 0; i < clients; ++i) {
        QUrl url;
        url.setScheme(QStringLiteral("wss"));
        url.setHost(QStringLiteral("127.0.0.1"));
        // Round robin: with 2 servers, clients 0, 1, 2, 3, 4 go to ports 0, 1, 0, 1, 0.
        url.setPort(deployment.ports()[i % servers]);
        // Client i is person i of the world; seed i + 1 gives each client its own sequence, the
        // same from run to run.
        pool.add({url, tls, &world, i, options.thinkMs, quint32(i + 1)});
    }
    LoadProgress &progress = pool.progress();
    // Connected and signed in, nothing else: what an idle connection holds, as the growth
    // from the first half of the clients to all of them, past what a server takes once.
    const int half = clients / 2;
    // Signs in the clients with indices in [from, to), waits, pauses one second and reads the
    // servers' memory. The progress counters are cumulative, so the wait compares with to and
    // counts the first half as well.
    const auto signIn = [&](int from, int to) {
        pool.forEach([from, to](LoadClient &client) {
            if (client.index() >= from && client.index() < to)
                client.signIn();
        });
        waitUntil([&] { return progress.signedIn + progress.failed >= to; }, 900000, deployment);
        QThread::msleep(1000);
        return deployment.serversKb();
    };
    const qint64 halfKb = half > 0 ? signIn(0, half) : baseKb;
    // The idle cost is the growth between half and all clients, divided by the second half: 200
    // clients, 50000 KB at 100 and 55000 KB at 200 give 50 KB each. With one client, half is 0 and
    // the growth is measured from baseKb.
    run.idleKb = double(signIn(half, clients) - halfKb) / (clients - half);

    pool.forEach([](LoadClient &client) { client.listen(); });
    waitUntil([&] { return progress.listening + progress.failed >= clients; }, 600000, deployment);
    run.started = progress.listening;

    // Clients start working now, but the window starts after the warmup; work stops at to, so only
    // calls ending in [from, to) are counted.
    const qint64 from = steadyMicros() + qint64(options.warmup) * 1000000;
    const qint64 to = from + qint64(options.seconds) * 1000000;
    pool.forEach([to](LoadClient &client) { client.work(to); });
    // The timeout allows the warmup and the window, plus 120 s for the last actions to end.
    waitUntil([&] { return progress.finished >= clients; },
              qint64(options.warmup + options.seconds) * 1000 + 120000, deployment);
    deployment.sampleMemory();
    // Read before pool.stop, so only clients that had not finished by themselves count as
    // unfinished.
    const int unfinished = clients - progress.finished;
    pool.stop();
    deployment.stopServers();

    const LoadFigures figures = pool.figures();
    const std::vector<qint64> calls = figures.calls(from, to);
    const std::vector<qint64> deliveries = figures.deliveries(from, to);
    // Only calls that ended inside the window count, over its length; seconds is at least 1, so
    // this never divides by zero.
    run.callsPerSecond = double(calls.size()) / options.seconds;
    run.p50 = LoadFigures::percentileMs(calls, 50);
    run.p99 = LoadFigures::percentileMs(calls, 99);
    // Percentile 100 picks the last sorted sample, the largest.
    run.max = LoadFigures::percentileMs(calls, 100);
    run.live50 = LoadFigures::percentileMs(deliveries, 50);
    run.live99 = LoadFigures::percentileMs(deliveries, 99);
    run.deliveries = qsizetype(deliveries.size());
    // Peaks since resetPeaks, so they cover sign-in, listening and work of this run.
    run.serversMb = deployment.serversPeakKb() / 1024.0;
    run.postgresMb = deployment.postgresPeakKb() / 1024.0;
    run.errors = figures.errors();
    // These codes are added to the clients' own codes, so errorCount includes them.
    if (unfinished > 0)
        run.errors[QStringLiteral("clients still busy at the end")] = unfinished;
    if (progress.failed > 0)
        run.errors[QStringLiteral("clients that did not start")] = progress.failed;
    for (const int n : std::as_const(run.errors))
        run.errorCount += n;
    return run;
}

QString number(double value, int decimals = 1)
{
    // Negative values are the -1 sentinels and print as "-".
    return value < 0 ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

void printHeader()
{
    // The field widths match printRow column by column, so headers line up with the values.
    out() << qSetFieldWidth(8) << Qt::right << "clients"
          << "servers" << qSetFieldWidth(10) << "calls/s" << qSetFieldWidth(8) << "p50 ms"
          << "p99 ms"
          << "max ms" << qSetFieldWidth(10) << "live p50"
          << "live p99"
          << "writes"
          << "server MB"
          << "pg MB"
          << "idle KB" << qSetFieldWidth(8) << "errors" << qSetFieldWidth(0) << '\n';
}

void printRow(const RunFigures &run)
{
    out() << qSetFieldWidth(8) << Qt::right << run.clients << run.servers << qSetFieldWidth(10)
          << number(run.callsPerSecond) << qSetFieldWidth(8) << number(run.p50) << number(run.p99)
          << number(run.max) << qSetFieldWidth(10) << number(run.live50) << number(run.live99)
          << run.deliveries << number(run.serversMb) << number(run.postgresMb) << number(run.idleKb)
          << qSetFieldWidth(8) << run.errorCount << qSetFieldWidth(0) << '\n';
    // Each failure code goes on its own indented line below the row, with its count.
    for (auto it = run.errors.cbegin(); it != run.errors.cend(); ++it)
        out() << "        " << it.value() << " x " << it.key() << '\n';
    out().flush();
}

void printGoals(const QList<RunFigures> &runs)
{
    out() << "\ngoals:\n";
    for (const RunFigures &run : runs) {
        // Checks only the run with 200 clients and 1 server; other client counts get no
        // call-latency goal line.
        if (run.clients == 200 && run.servers == 1)
            out() << "  200 clients, 1 server: p99 call " << number(run.p99) << " ms (goal <= 50),"
                  << " p99 live delivery " << number(run.live99) << " ms (goal <= 300), errors "
                  << run.errorCount << " (goal 0)\n";
        // Each 2-server run is paired with the 1-server run of the same client count; a 1-server
        // run with no calls is skipped, which avoids dividing by zero.
        if (run.servers != 2)
            continue;
        for (const RunFigures &one : runs)
            if (one.servers == 1 && one.clients == run.clients && one.callsPerSecond > 0)
                out() << "  " << run.clients << " clients: 2 servers carry "
                      << number(run.callsPerSecond / one.callsPerSecond, 2)
                      << "x the calls of 1 (goal >= 1.6 at the same p99; p99 " << number(one.p99)
                      << " ms with 1, " << number(run.p99) << " ms with 2)\n";
    }
    // Starts at -1, so with no runs "-" is printed. A run whose servers did not start keeps an
    // idleKb of 0.
    double worstIdle = -1;
    for (const RunFigures &run : runs)
        worstIdle = std::max(worstIdle, run.idleKb);
    out() << "  memory per idle connection: at most " << number(worstIdle)
          << " KB in these runs (goal <= 100)\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("quorvel-server under many clients."));
    parser.addHelpOption();
    const QCommandLineOption clientsOption(QStringLiteral("clients"),
                                           QStringLiteral("Numbers of clients, comma-separated."),
                                           QStringLiteral("list"), QStringLiteral("50,200,1000"));
    const QCommandLineOption serversOption(QStringLiteral("servers"),
                                           QStringLiteral("Numbers of server processes."),
                                           QStringLiteral("list"), QStringLiteral("1,2"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Seconds measured per run."),
                                           QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"),
                                          QStringLiteral("Seconds of work before measuring."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption thinkOption(QStringLiteral("think-ms"),
                                         QStringLiteral("Mean pause between actions (0: none)."),
                                         QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Threads driving the clients."),
                                           QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("The quorvel-server program to start."),
        QStringLiteral("path"), QStringLiteral(QV_SERVER_PROGRAM));
    parser.addOptions({clientsOption, serversOption, secondsOption, warmupOption, thinkOption,
                       threadsOption, serverOption});
    parser.process(application);
    const QList<int> clientCounts = numbers(parser.value(clientsOption));
    const QList<int> serverCounts = numbers(parser.value(serversOption));
    Options options;
    // Clamped: seconds at least 1, warmup and pause at least 0, threads at least 1.
    options.seconds = std::max(1, parser.value(secondsOption).toInt());
    options.warmup = std::max(0, parser.value(warmupOption).toInt());
    options.thinkMs = std::max(0, parser.value(thinkOption).toInt());
    options.threads = std::max(1, parser.value(threadsOption).toInt());
    // showHelp ends the program with exit code 2.
    if (clientCounts.isEmpty() || serverCounts.isEmpty())
        parser.showHelp(2);

    LoadDeployment deployment(parser.value(serverOption));
    if (!deployment.start()) {
        out() << "cannot start the deployment: " << deployment.error() << '\n';
        return 1;
    }
    LoadWorld world;
    QElapsedTimer seeding;
    seeding.start();
    QString error;
    // Seeded once for the largest client count; smaller runs use the first accounts, since client
    // i works as person i.
    const int people = *std::max_element(clientCounts.begin(), clientCounts.end());
    if (!world.seed(deployment.database(), people, &error)) {
        out() << "cannot seed the database: " << error << '\n';
        return 1;
    }
    out() << people << " accounts in teams of " << LoadWorld::groupSize << " with "
          << LoadWorld::casesPerTeam << " cases each, seeded in " << seeding.elapsed() / 1000.0
          << " s; " << options.seconds << " s measured per run after " << options.warmup
          << " s, mean pause " << options.thinkMs << " ms, " << options.threads
          << " client threads\n\n";
    printHeader();
    QList<RunFigures> runs;
    // Every client count is run with every server count, and each row is printed as soon as its
    // run ends.
    for (const int clients : clientCounts) {
        for (const int servers : serverCounts) {
            runs.append(runOnce(deployment, world, clients, servers, options));
            printRow(runs.last());
        }
    }
    printGoals(runs);
    out().flush();
    return 0;
}
