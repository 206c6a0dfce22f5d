#pragma once

#include "principal.h"

#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <backend/core/result.h>
#include <map>
#include <memory>
#include <optional>
#include <value/value.h>

namespace qv::server {

class ServerContext;

/// Serves channel "quorvel/storage" for one connection. An object travels in chunks of at most
/// Frame::chunkSize: "beginUpload" {path} -> {transfer}, "uploadChunk" {transfer, bytes},
/// "finishUpload" {transfer} stores it whole; "beginDownload" {path} -> {transfer, size},
/// "downloadChunk" {transfer} -> {bytes, done}; "deleteObject" {path}. The client asks for every
/// chunk, so a client that stops reading holds no more than one chunk in flight. Transfers live
/// in temporary files of the connection under the process's transfer folder and go with it.
class StorageHandler
{
public:
    struct Answer
    {
        Value value;
        /// Work on a worker thread; its value (or failure) answers the call.
        std::optional<QFuture<backend::Result<Value>>> pending;
        /// The transfer the pending work opens; discard() it when the work fails.
        qint64 transfer = 0;
    };

    explicit StorageHandler(ServerContext &context);
    ~StorageHandler();

    /// Throws backend::DatabaseError ("permission-denied", "invalid-argument", ...). Unless
    /// mayWait, a call that needs a worker is refused with "resource-exhausted" before it
    /// changes anything.
    Answer call(const Principal &principal, const QString &method, const Value &arguments,
                bool mayWait);

    /// Forgets a transfer whose opening failed.
    void discard(qint64 transfer) { close(transfer); }

    static constexpr int maxTransfers = 4;

private:
    struct Transfer
    {
        bool upload = true;
        QString name;
        std::unique_ptr<QFile> file;
        qint64 size = 0;
    };

    qint64 open(bool upload, const QString &name);
    Transfer &transfer(const Value &arguments);
    void close(qint64 id);
    QString checkedName(const Principal &principal, const Value &arguments) const;

    ServerContext &m_context;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::map<qint64, Transfer> m_transfers;
    qint64 m_nextTransfer = 1;
};

} // namespace qv::server
