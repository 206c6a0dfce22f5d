/*
 * Runs a private PostgreSQL server for tests through the initdb and pg_ctl tools and libpq. The
 * constructor only picks the binary folder. start() hands the temporary folder to the postgres
 * user when running as root, creates the cluster with initdb unless its data folder already
 * exists, then starts the server on a socket in that folder. run() executes each tool
 * synchronously, dropping privileges in the child when needed, and records failures in m_error.
 * execute() and createDatabase() open a fresh libpq connection for each call.
 */
#include "postgrescluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace qv::test {

namespace {

// The account the server tools run as; found stays false when no switch is needed.
struct SystemUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    bool found = false;
};

// PostgreSQL refuses to run as root, so a root test run hands the server to "postgres".
SystemUser serverUser()
{
    // Non-root runs, and root runs without a postgres account, get found false, so the tools run
    // as the current user.
    if (geteuid() != 0)
        return {};
    const passwd *entry = getpwnam("postgres");
    if (!entry)
        return {};
    return {entry->pw_uid, entry->pw_gid, true};
}

QString newestInstalledBinFolder()
{
    const QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted numerically and descending, so 16 comes before 9, which a text sort would reverse;
    // names that aren't numbers count as 0.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &version : std::as_const(versions)) {
        const QString folder = base.filePath(version + QStringLiteral("/bin"));
        // A version folder counts only when it holds initdb.
        if (QFile::exists(folder + QStringLiteral("/initdb")))
            return folder;
    }
    return {};
}

} // namespace

PostgresCluster::PostgresCluster(Durability durability)
    : m_folder(QDir::tempPath() + QStringLiteral("/qvpg-XXXXXX"))
    , m_durability(durability)
{
    // The environment variable wins; when both sources are empty, binary() falls back to searching
    // PATH.
    m_binFolder = qEnvironmentVariable("QUORVEL_POSTGRES_BINDIR");
    if (m_binFolder.isEmpty())
        m_binFolder = newestInstalledBinFolder();
}

PostgresCluster::~PostgresCluster()
{
    stop();
}

QString PostgresCluster::binary(const QString &name) const
{
    if (!m_binFolder.isEmpty())
        return QDir(m_binFolder).filePath(name);
    return QStandardPaths::findExecutable(name);
}

bool PostgresCluster::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    const SystemUser owner = serverUser();
    if (owner.found) {
        // Groups and gid are changed before uid because after setuid the child can no longer
        // change them; exit code 126 makes a failed switch show as a nonzero exit in run().
        process.setChildProcessModifier([owner] {
            // Only async-signal-safe calls here: this runs between fork and exec.
            if (setgroups(0, nullptr) != 0 || setgid(owner.gid) != 0 || setuid(owner.uid) != 0)
                _exit(126);
        });
    }
    process.setWorkingDirectory(m_folder.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Fails on a 120-second timeout, a crash or any nonzero exit; the merged output goes into the
    // error text.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2 %3")
                      .arg(program, process.errorString(),
                           QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool PostgresCluster::start()
{
    if (m_running)
        return true;
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("Cannot make a temporary folder.");
        return false;
    }
    const QString data = m_folder.filePath(QStringLiteral("data"));
    const SystemUser owner = serverUser();
    // Only the folder itself is chowned; the server then creates its data, log and socket inside
    // it as that user.
    if (owner.found &&
        chown(QFile::encodeName(m_folder.path()).constData(), owner.uid, owner.gid)) {
        m_error = QStringLiteral("Cannot hand %1 to the postgres user.").arg(m_folder.path());
        return false;
    }
    // initdb runs only when there is no data folder yet, so restart() keeps the cluster and its
    // databases; trust authentication lets libpq connect as user() without a password.
    if (!QFile::exists(data) &&
        !run(binary(QStringLiteral("initdb")),
             {QStringLiteral("--pgdata=") + data, QStringLiteral("--data-checksums"),
              QStringLiteral("--auth=trust"), QStringLiteral("--username=") + user(),
              QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("--no-sync")}))
        return false;
    // No TCP port: the server listens only on its socket in the temporary folder.
    QString options =
        QStringLiteral("-c listen_addresses='' -k %1 -c max_connections=200").arg(m_folder.path());
    // Disabling fsync and full-page writes speeds up commits at the cost of crash safety.
    if (m_durability == Durability::Throwaway)
        options += QStringLiteral(" -c fsync=off -c full_page_writes=off");
    if (!run(binary(QStringLiteral("pg_ctl")),
             {QStringLiteral("--pgdata=") + data, QStringLiteral("--wait"),
              QStringLiteral("--log=") + m_folder.filePath(QStringLiteral("server.log")),
              QStringLiteral("--options=") + options, QStringLiteral("start")}))
        return false;
    m_running = true;
    return true;
}

bool PostgresCluster::stop()
{
    if (!m_running)
        return true;
    // Cleared before stopping, so after a failed stop the destructor doesn't try again.
    m_running = false;
    return run(binary(QStringLiteral("pg_ctl")),
               {QStringLiteral("--pgdata=") + m_folder.filePath(QStringLiteral("data")),
                QStringLiteral("--wait"), QStringLiteral("--mode=fast"), QStringLiteral("stop")});
}

bool PostgresCluster::restart()
{
    // start() is skipped when stop() fails.
    return stop() && start();
}

QString PostgresCluster::connectionString(const QString &name) const
{
    return QStringLiteral("host=%1 dbname=%2 user=%3 connect_timeout=10")
        .arg(m_folder.path(), name, user());
}

bool PostgresCluster::execute(const QString &name, const QString &sql)
{
    // The host is a folder path, so libpq connects through the socket in that folder.
    PGconn *connection = PQconnectdb(connectionString(name).toUtf8().constData());
    bool done = false;
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult *result = PQexec(connection, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        done = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!done)
            m_error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    } else {
        m_error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    }
    // PQfinish runs on failed connects too, since PQconnectdb returns a connection object in both
    // cases.
    PQfinish(connection);
    return done;
}

QString PostgresCluster::createDatabase()
{
    // Names count up per cluster: test_1, test_2, and so on; a failed CREATE still uses up its
    // number.
    const QString name = QStringLiteral("test_%1").arg(++m_databases);
    if (!execute(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name)))
        return {};
    return connectionString(name);
}

} // namespace qv::test
