#include "transferfolders.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcTransfers, "quorvel.server.transfers", QtInfoMsg)

namespace qv::server {

namespace {

const QString lockSuffix = QStringLiteral(".lock");

QString randomName()
{
    return QStringLiteral("process-%1")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

TransferFolders::TransferFolders(const QString &root)
{
    if (!QDir().mkpath(root))
        return;
    removeAbandoned(root);
    const QString path = QDir(root).filePath(randomName());
    auto lock = std::make_unique<QLockFile>(path + lockSuffix);
    // Held for the life of the process: only a dead holder makes it stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock() || !QDir().mkpath(path))
        return;
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_lock = std::move(lock);
    m_path = path;
}

TransferFolders::~TransferFolders()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

int TransferFolders::removeAbandoned(const QString &root)
{
    int removed = 0;
    const QDir folder(root);
    const QStringList locks =
        folder.entryList({QStringLiteral("process-*") + lockSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &lockName : locks) {
        QLockFile lock(folder.filePath(lockName));
        lock.setStaleLockTime(0);
        // Taken only when its process is gone (or the file names no process).
        if (!lock.tryLock())
            continue;
        const QString abandoned = folder.filePath(lockName.chopped(lockSuffix.size()));
        if (QDir(abandoned).removeRecursively()) {
            ++removed;
            qCInfo(lcTransfers).noquote()
                << "removed the transfers of a stopped process:" << abandoned;
        }
        lock.unlock();
    }
    return removed;
}

} // namespace qv::server
