/*
 * Turns each storage operation into one callBackend request on the "quorvel/storage" channel,
 * tagged with the client name "storage". Uploads and downloads share one argument shape: the
 * object path and the local file path.
 */
#include "storage.h"

#include <client/core/backendcall.h>

namespace qv::client {

namespace {

const QString plugin = QStringLiteral("storage");
const QString channel = QStringLiteral("quorvel/storage");

Value transferArguments(const QString &objectPath, const QString &localFile)
{
    ValueMap map;
    map.insert(QStringLiteral("path"), objectPath);
    map.insert(QStringLiteral("localFile"), localFile);
    return map;
}

} // namespace

Storage &Storage::instance()
{
    // This function-local static is built on first use and lives until exit. The private
    // constructor keeps it the only instance.
    static Storage storage;
    return storage;
}

QCoro::Task<void> Storage::putFile(QString objectPath, QString localFile)
{
    const Value arguments = transferArguments(objectPath, localFile);
    co_await callBackend(plugin, channel, QStringLiteral("putFile"), arguments);
}

QCoro::Task<void> Storage::writeToFile(QString objectPath, QString localFile)
{
    const Value arguments = transferArguments(objectPath, localFile);
    co_await callBackend(plugin, channel, QStringLiteral("writeToFile"), arguments);
}

QCoro::Task<void> Storage::deleteObject(QString objectPath)
{
    const Value arguments = ValueMap{{QStringLiteral("path"), objectPath}};
    co_await callBackend(plugin, channel, QStringLiteral("deleteObject"), arguments);
}

} // namespace qv::client
