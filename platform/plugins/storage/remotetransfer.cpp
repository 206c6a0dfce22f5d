/*
 * Moves a file between the local disk and a server over the storage channel as a sequence of
 * calls. A begin call opens a transfer and returns its handle, and chunk calls carry the bytes. An
 * upload ends with finishUpload, while a download stops at a chunk marked done. Every await may
 * outlive the backend, so the QPointer is checked before each call. Failures inside the chunk
 * loops end the transfer with endTransfer unless the backend itself is gone.
 */
#include "remotetransfer.h"

#include <QFile>
#include <QSaveFile>
#include <backend/wire/frame.h>
#include <plugins/remote/remotebackend.h>

namespace qv::plugins {

namespace {

const QString storageChannel = QStringLiteral("quorvel/storage");

engine::MethodResult unavailable()
{
    // Used whenever the backend QPointer is found null before a call.
    return engine::MethodResult::failure(
        {QStringLiteral("unavailable"), QStringLiteral("The backend went away."), {}});
}

engine::MethodResult localFailure(const QString &message)
{
    // Local file errors carry the code "unknown" with the file's error text.
    return engine::MethodResult::failure({QStringLiteral("unknown"), message, {}});
}

// A connection holds only a few transfers at once: one that failed on either side must not keep
// its place. Ending a transfer the server already closed does nothing.
void endTransfer(const QPointer<RemoteBackend> &remote, const Value &transfer)
{
    // The answer is ignored, since the transfer has already failed.
    if (remote)
        remote->call(storageChannel, QStringLiteral("endTransfer"),
                     ValueMap{{QStringLiteral("transfer"), transfer}}, [](const auto &) {});
}

} // namespace

QCoro::Task<engine::MethodResult> RemoteTransfer::upload(QPointer<RemoteBackend> remote,
                                                         QString name, QString localFile)
{
    // The local file is opened before the server is asked, so an unreadable file never opens a
    // transfer.
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString reason =
            QStringLiteral("Cannot read %1: %2").arg(localFile, file.errorString());
        co_return localFailure(reason);
    }
    if (!remote)
        co_return unavailable();
    auto beginning = remote->call(storageChannel, QStringLiteral("beginUpload"),
                                  ValueMap{{QStringLiteral("path"), name}});
    const engine::MethodResult begun = co_await std::move(beginning);
    if (!begun.isSuccess())
        co_return begun;
    const Value transfer = begun.value().toMap().value(QStringLiteral("transfer"));
    while (!file.atEnd()) {
        // For example, a file of two and a half chunks takes three uploadChunk calls, the last one
        // short.
        const QByteArray chunk = file.read(backend::Frame::chunkSize);
        // An empty read before the end means a read error.
        if (chunk.isEmpty()) {
            endTransfer(remote, transfer);
            const QString reason =
                QStringLiteral("Cannot read %1: %2").arg(localFile, file.errorString());
            co_return localFailure(reason);
        }
        if (!remote)
            co_return unavailable();
        auto sending = remote->call(
            storageChannel, QStringLiteral("uploadChunk"),
            ValueMap{{QStringLiteral("transfer"), transfer}, {QStringLiteral("bytes"), chunk}});
        const engine::MethodResult sent = co_await std::move(sending);
        if (!sent.isSuccess()) {
            endTransfer(remote, transfer);
            co_return sent;
        }
    }
    if (!remote)
        co_return unavailable();
    auto finishing = remote->call(storageChannel, QStringLiteral("finishUpload"),
                                  ValueMap{{QStringLiteral("transfer"), transfer}});
    const engine::MethodResult finished = co_await std::move(finishing);
    // The server's answer to finishUpload is the result, success or failure.
    co_return finished;
}

QCoro::Task<engine::MethodResult> RemoteTransfer::download(QPointer<RemoteBackend> remote,
                                                           QString name, QString localFile)
{
    if (!remote)
        co_return unavailable();
    auto beginning = remote->call(storageChannel, QStringLiteral("beginDownload"),
                                  ValueMap{{QStringLiteral("path"), name}});
    const engine::MethodResult begun = co_await std::move(beginning);
    if (!begun.isSuccess())
        co_return begun;
    const Value transfer = begun.value().toMap().value(QStringLiteral("transfer"));
    // QSaveFile writes to a temporary file and replaces localFile only on commit, so every return
    // before commit leaves the old file as it was.
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly)) {
        endTransfer(remote, transfer);
        const QString reason =
            QStringLiteral("Cannot write %1: %2").arg(localFile, file.errorString());
        co_return localFailure(reason);
    }
    for (;;) {
        if (!remote)
            co_return unavailable();
        auto fetching = remote->call(storageChannel, QStringLiteral("downloadChunk"),
                                     ValueMap{{QStringLiteral("transfer"), transfer}});
        const engine::MethodResult chunk = co_await std::move(fetching);
        if (!chunk.isSuccess()) {
            endTransfer(remote, transfer);
            co_return chunk;
        }
        // A chunk without bytes writes nothing, and only its done flag matters.
        const QByteArray bytes = chunk.value().toMap().value(QStringLiteral("bytes")).toBytes();
        if (file.write(bytes) != bytes.size()) {
            endTransfer(remote, transfer);
            const QString reason = QStringLiteral("Cannot write %1.").arg(localFile);
            co_return localFailure(reason);
        }
        // The loop runs until the server marks a chunk done; that chunk's bytes are written first.
        if (chunk.value().toMap().value(QStringLiteral("done")).toBool())
            break;
    }
    if (!file.commit()) {
        const QString reason = QStringLiteral("Cannot write %1.").arg(localFile);
        co_return localFailure(reason);
    }
    co_return engine::MethodResult::success();
}

} // namespace qv::plugins
