/*
 * Builds a disposable test setup: a PostgreSQL cluster with one database, plus a self-signed
 * certificate and a JSON settings file in a temporary folder. From that file it then starts any
 * number of server processes. start() must run first, since startServers() passes the settings
 * file it writes; each server's port is learned by polling its log. Memory figures come from
 * /proc: resident sizes for the servers, and the proportional set size of the postmaster and its
 * direct children for the cluster. sampleMemory() keeps the largest totals until resetPeaks().
 */
#include "loaddeployment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace qv::bench {

namespace {

// A /proc status or smaps_rollup field in kB; 0 when the process is gone.
qint64 procField(qint64 pid, const char *file, const QByteArray &field)
{
    // For field "VmRSS:" and a line "VmRSS:   5120 kB", the text after the field trims to "5120
    // kB" and its first word gives 5120. A missing file or field gives 0.
    QFile proc(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!proc.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : proc.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after the last ')'.
        const QByteArray text = stat.readAll();
        // For "812 (post gres) S 801 ...", skipping the ')' and the blank after it leaves "S 801
        // ...". So fields[0] is the state and fields[1] the parent's pid, 801.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            found.append(pid);
    }
    return found;
}

} // namespace

LoadDeployment::LoadDeployment(QString serverProgram, test::PostgresCluster::Durability durability)
    : m_serverProgram(std::move(serverProgram))
    , m_cluster(durability)
{}

LoadDeployment::~LoadDeployment()
{
    stopServers();
}

QString LoadDeployment::certificateFile() const
{
    return m_folder.filePath(QStringLiteral("server.crt"));
}

bool LoadDeployment::start()
{
    if (!m_cluster.start()) {
        m_error = m_cluster.error();
        return false;
    }
    // An empty name means the cluster could not create the database.
    m_database = m_cluster.createDatabase();
    if (m_database.isEmpty()) {
        m_error = m_cluster.error();
        return false;
    }
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   m_folder.filePath(QStringLiteral("server.key")), QStringLiteral("-out"),
                   certificateFile()});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl cannot make a certificate");
        return false;
    }
    // Port 0 lets each server pick a free port, which it then prints to its log. The certificate
    // and key are given by file name only.
    const QJsonObject settings{
        {QStringLiteral("listen"),
         QJsonObject{{QStringLiteral("address"), QStringLiteral("127.0.0.1")},
                     {QStringLiteral("port"), 0}}},
        {QStringLiteral("tls"),
         QJsonObject{{QStringLiteral("certificate"), QStringLiteral("server.crt")},
                     {QStringLiteral("key"), QStringLiteral("server.key")}}},
        {QStringLiteral("database"), m_database},
        {QStringLiteral("mail"),
         QJsonObject{{QStringLiteral("outboxFolder"), QStringLiteral("outbox")}}},
    };
    QFile file(m_folder.filePath(QStringLiteral("server.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(settings).toJson()) < 0) {
        m_error = QStringLiteral("cannot write the server settings");
        return false;
    }
    return true;
}

bool LoadDeployment::startServers(int count)
{
    // Any servers already running are stopped first, so the lists hold only this call's servers.
    stopServers();
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QProcess>();
        const QString log = m_folder.filePath(QStringLiteral("server%1.log").arg(i));
        // Standard error truncates a fresh log and standard output appends to the same file, so
        // both streams land in one log per server.
        QFile::remove(log);
        server->setStandardErrorFile(log);
        server->setStandardOutputFile(log, QIODevice::Append);
        server->setStandardInputFile(QProcess::nullDevice());
        server->start(m_serverProgram, {m_folder.filePath(QStringLiteral("server.json"))});
        const QRegularExpression serving(QStringLiteral("serving on port (\\d+)"));
        QElapsedTimer waited;
        waited.start();
        quint16 port = 0;
        // Polls the log every 20 ms for the port line, giving up after 30 s or once the process
        // exits. A line like "serving on port 43121" gives 43121.
        while (port == 0 && waited.elapsed() < 30000 && server->state() != QProcess::NotRunning) {
            QThread::msleep(20);
            QFile text(log);
            if (text.open(QIODevice::ReadOnly))
                port =
                    quint16(serving.match(QString::fromUtf8(text.readAll())).captured(1).toUInt());
        }
        // A server that fails to come up leaves the ones started before it running and listed in
        // m_ports.
        if (port == 0) {
            m_error = QStringLiteral("quorvel-server did not start; see its log:\n");
            QFile text(log);
            if (text.open(QIODevice::ReadOnly))
                m_error += QString::fromUtf8(text.readAll());
            return false;
        }
        m_ports.append(port);
        m_servers.push_back(std::move(server));
    }
    return true;
}

void LoadDeployment::stopServers()
{
    for (const auto &server : m_servers) {
        // Asks each process to end and kills it after 10 s, then waits up to 5 s more for it to
        // finish.
        server->terminate();
        if (!server->waitForFinished(10000))
            server->kill();
        server->waitForFinished(5000);
    }
    m_servers.clear();
    m_ports.clear();
}

qint64 LoadDeployment::serversKb() const
{
    qint64 total = 0;
    for (const auto &server : m_servers)
        total += procField(server->processId(), "status", "VmRSS:");
    return total;
}

qint64 LoadDeployment::postgresKb() const
{
    QFile pidFile(QDir(m_cluster.socketFolder()).filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    // The first line of postmaster.pid holds the postmaster's pid.
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    qint64 total = procField(postmaster, "smaps_rollup", "Pss:");
    // Only direct children of the postmaster are added.
    for (const qint64 child : childrenOf(postmaster))
        total += procField(child, "smaps_rollup", "Pss:");
    return total;
}

void LoadDeployment::sampleMemory()
{
    qint64 servers = 0;
    for (const auto &server : m_servers)
        servers += procField(server->processId(), "status", "VmHWM:");
    m_serversPeakKb = std::max(m_serversPeakKb, servers);
    m_postgresPeakKb = std::max(m_postgresPeakKb, postgresKb());
}

void LoadDeployment::resetPeaks()
{
    m_serversPeakKb = 0;
    m_postgresPeakKb = 0;
}

} // namespace qv::bench
