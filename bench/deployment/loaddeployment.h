#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <postgrescluster.h>
#include <vector>

class QProcess;

namespace qv::bench {

/// A throwaway shared deployment on loopback: a PostgreSQL cluster (by default with its own
/// defaults, every commit flushed), one database, and quorvel-server processes over it with a
/// self-signed certificate; with the memory of each, read from /proc.
class LoadDeployment
{
public:
    /// serverProgram: the quorvel-server executable to start. A bench that times reads only
    /// may skip the flushes to fill its records faster.
    explicit LoadDeployment(QString serverProgram, test::PostgresCluster::Durability durability =
                                                       test::PostgresCluster::Durability::Default);
    ~LoadDeployment();

    /// Starts the cluster and writes the servers' settings; false and error() on failure.
    bool start();
    const QString &error() const { return m_error; }
    const QString &database() const { return m_database; }
    QString certificateFile() const;

    /// Starts count server processes on free ports; false and error() when one does not come
    /// up.
    bool startServers(int count);
    void stopServers();
    const QList<quint16> &ports() const { return m_ports; }

    /// Samples the resident memory now, keeping the peaks.
    void sampleMemory();
    void resetPeaks();
    /// Resident kB of every server process together, now.
    qint64 serversKb() const;
    qint64 serversPeakKb() const { return m_serversPeakKb; }
    /// The cluster's processes together (proportional set size, so that shared buffers count
    /// once), at the highest sample.
    qint64 postgresPeakKb() const { return m_postgresPeakKb; }

private:
    qint64 postgresKb() const;

    QString m_serverProgram;
    test::PostgresCluster m_cluster;
    QTemporaryDir m_folder;
    QString m_database;
    QString m_error;
    std::vector<std::unique_ptr<QProcess>> m_servers;
    QList<quint16> m_ports;
    qint64 m_serversPeakKb = 0;
    qint64 m_postgresPeakKb = 0;
};

} // namespace qv::bench
