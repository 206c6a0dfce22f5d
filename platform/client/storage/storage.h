#pragma once

#include <QCoroTask>
#include <QString>

namespace qv::client {

/// The cloud storage client of the default app (plugin "quorvel/storage").
///
/// Object paths are "/"-separated names such as "cases/<id>/<file>". Every call completes when
/// the transfer is done and throws BackendError with the client name "storage" on failure:
/// "object-not-found" for a missing object, "invalid-argument" for a name the store refuses,
/// "unavailable" when no backend answers.
class Storage
{
public:
    static Storage &instance();

    /// Uploads localFile as the object, replacing what was there.
    QCoro::Task<void> putFile(QString objectPath, QString localFile);
    /// Downloads the object into localFile, replacing it.
    QCoro::Task<void> writeToFile(QString objectPath, QString localFile);
    QCoro::Task<void> deleteObject(QString objectPath);

private:
    Storage() = default;
};

} // namespace qv::client
