#include "storagehandler.h"

#include "remotefailure.h"
#include "servercontext.h"

#include <QDir>
#include <QtConcurrent>
#include <backend/storage/abstractobjectstore.h>
#include <backend/wire/frame.h>

namespace qv::server {

namespace {

backend::DatabaseError failed(const backend::BackendFailure &failure)
{
    return {failure.code, failure.message};
}

std::unique_ptr<QTemporaryDir> transferFolderOf(const ServerContext &context)
{
    if (context.transferFolder().isEmpty())
        return std::make_unique<QTemporaryDir>();
    return std::make_unique<QTemporaryDir>(
        QDir(context.transferFolder()).filePath(QStringLiteral("connection-XXXXXX")));
}

} // namespace

StorageHandler::StorageHandler(ServerContext &context)
    : m_context(context)
    , m_folder(transferFolderOf(context))
{}

StorageHandler::~StorageHandler() = default;

QString StorageHandler::checkedName(const Principal &principal, const Value &arguments) const
{
    const Value name = arguments.toMap().value(QStringLiteral("path"));
    if (!name.isString())
        throw failures::invalidArgument(QStringLiteral("Missing or invalid argument \"path\"."));
    if (auto failure = backend::AbstractObjectStore::checkName(name.toString()))
        throw failed(*failure);
    if (!m_context.rules().mayUseObject(principal, name.toString()))
        throw failures::permissionDenied();
    return name.toString();
}

qint64 StorageHandler::open(bool upload, const QString &name)
{
    if (m_transfers.size() >= maxTransfers)
        throw failures::resourceExhausted(QStringLiteral("Too many transfers at once."));
    if (!m_folder->isValid())
        throw backend::DatabaseError::internal(QStringLiteral("No room for transfers."));
    const qint64 id = m_nextTransfer++;
    auto file = std::make_unique<QFile>(m_folder->filePath(QString::number(id)));
    // A download's file is opened once the object is in it: the store replaces the file.
    if (upload && !file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw backend::DatabaseError::internal(QStringLiteral("Cannot open a transfer file."));
    m_transfers[id] = Transfer{upload, name, std::move(file)};
    return id;
}

void StorageHandler::close(qint64 id)
{
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    // The connection may stay for hours: its finished transfers leave no files behind.
    const QString file = it->second.file->fileName();
    m_transfers.erase(it);
    QFile::remove(file);
}

StorageHandler::Transfer &StorageHandler::transfer(const Value &arguments)
{
    const auto it = m_transfers.find(arguments.toMap().value(QStringLiteral("transfer")).toInt());
    if (it == m_transfers.end())
        throw failures::invalidArgument(QStringLiteral("No such transfer."));
    return it->second;
}

StorageHandler::Answer StorageHandler::call(const Principal &principal, const QString &method,
                                            const Value &arguments, bool mayWait)
{
    // Work handed to a worker happens whatever becomes of the call, so a refusal comes first.
    const auto checkMayWait = [mayWait] {
        if (!mayWait)
            throw failures::resourceExhausted(QStringLiteral("Too many calls at once."));
    };
    std::shared_ptr<const backend::AbstractObjectStore> objects = m_context.backend().objects;
    if (method == QLatin1String("beginUpload")) {
        const QString name = checkedName(principal, arguments);
        return {ValueMap{{QStringLiteral("transfer"), open(true, name)}}, std::nullopt};
    }
    if (method == QLatin1String("uploadChunk")) {
        Transfer &upload = transfer(arguments);
        const QByteArray bytes = arguments.toMap().value(QStringLiteral("bytes")).toBytes();
        if (!upload.upload || bytes.size() > backend::Frame::chunkSize)
            throw failures::invalidArgument(QStringLiteral("Not an upload chunk."));
        const qint64 limit = m_context.settings().maxUploadBytes;
        if (upload.size + bytes.size() > limit) {
            // The whole upload goes: its object could never be stored.
            close(arguments.toMap().value(QStringLiteral("transfer")).toInt());
            throw failures::resourceExhausted(
                QStringLiteral("The object is larger than the %1 bytes this server accepts.")
                    .arg(limit));
        }
        upload.size += bytes.size();
        if (upload.file->write(bytes) != bytes.size())
            throw backend::DatabaseError::internal(QStringLiteral("Cannot keep the upload."));
        return {};
    }
    if (method == QLatin1String("finishUpload")) {
        checkMayWait();
        Transfer &upload = transfer(arguments);
        if (!upload.upload || !upload.file->flush())
            throw failures::invalidArgument(QStringLiteral("Not an upload."));
        upload.file->close();
        // The rules are asked again: the case may have changed since the upload began.
        if (!m_context.rules().mayUseObject(principal, upload.name)) {
            close(arguments.toMap().value(QStringLiteral("transfer")).toInt());
            throw failures::permissionDenied();
        }
        const QString name = upload.name;
        const QString file = upload.file->fileName();
        const qint64 id = arguments.toMap().value(QStringLiteral("transfer")).toInt();
        QFuture<backend::Result<Value>> work = QtConcurrent::run([objects, name, file] {
            const backend::Result<void> done = objects->upload(name, file);
            QFile::remove(file);
            return done ? backend::Result<Value>(Value()) : backend::Result<Value>(done.failure());
        });
        m_transfers.erase(id);
        return {{}, work};
    }
    if (method == QLatin1String("beginDownload")) {
        checkMayWait();
        const QString name = checkedName(principal, arguments);
        const qint64 id = open(false, name);
        const QString file = m_transfers[id].file->fileName();
        QFuture<backend::Result<Value>> work = QtConcurrent::run([objects, name, file, id] {
            const backend::Result<void> done = objects->download(name, file);
            if (!done)
                return backend::Result<Value>(done.failure());
            return backend::Result<Value>(
                ValueMap{{QStringLiteral("transfer"), id},
                         {QStringLiteral("size"), QFileInfo(file).size()}});
        });
        return {{}, work, id};
    }
    if (method == QLatin1String("downloadChunk")) {
        const qint64 id = arguments.toMap().value(QStringLiteral("transfer")).toInt();
        Transfer &download = transfer(arguments);
        if (download.upload ||
            (!download.file->isOpen() && !download.file->open(QIODevice::ReadOnly)))
            throw failures::invalidArgument(QStringLiteral("Not a download."));
        const QByteArray bytes = download.file->read(backend::Frame::chunkSize);
        const bool done = download.file->atEnd();
        if (done)
            close(id);
        return {ValueMap{{QStringLiteral("bytes"), bytes}, {QStringLiteral("done"), done}},
                std::nullopt};
    }
    if (method == QLatin1String("endTransfer")) {
        close(arguments.toMap().value(QStringLiteral("transfer")).toInt());
        return {};
    }
    if (method == QLatin1String("deleteObject")) {
        checkMayWait();
        const QString name = checkedName(principal, arguments);
        QFuture<backend::Result<Value>> work = QtConcurrent::run([objects, name] {
            const backend::Result<void> done = objects->remove(name);
            return done ? backend::Result<Value>(Value()) : backend::Result<Value>(done.failure());
        });
        return {{}, work};
    }
    throw failures::unimplemented(QStringLiteral("Storage has no method \"%1\".").arg(method));
}

} // namespace qv::server
