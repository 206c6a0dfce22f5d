#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace qv::server {

/// Where the connections of this server process keep their transfer files: a folder of the
/// process under a root that several processes may share, held by a lock file while the process
/// runs. A process that was killed or crashed leaves its folder and a stale lock behind, with
/// half-sent uploads in it; the next process to start under the same root removes them.
class TransferFolders
{
public:
    explicit TransferFolders(const QString &root);
    ~TransferFolders();
    TransferFolders(const TransferFolders &) = delete;
    TransferFolders &operator=(const TransferFolders &) = delete;

    /// The process's folder; empty when it could not be made.
    QString path() const { return m_path; }

    /// Removes the folders under root whose process is gone; returns how many.
    static int removeAbandoned(const QString &root);

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
};

} // namespace qv::server
