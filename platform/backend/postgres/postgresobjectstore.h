#pragma once

#include "postgresconnectionpool.h"

#include <QString>
#include <backend/storage/abstractobjectstore.h>
#include <memory>
#include <optional>

namespace qv::backend {

/// The storage objects in PostgreSQL: a row per object naming its generation, and the bytes
/// in chunks of at most chunkSize in their own table.
///
/// An upload writes a new generation chunk by chunk and switches the object to it in the same
/// transaction, so a reader sees the old object or the new one, never a part; a download reads
/// the chunks of one generation in one snapshot. Both stream through one chunk at a time, so
/// memory stays bounded whatever the size. Each call borrows a connection of the pool, or
/// without one opens a connection of its own, so calls may come from any thread at once. Calls
/// as AbstractObjectStore.
class PostgresObjectStore : public AbstractObjectStore
{
public:
    static constexpr qint64 chunkSize = 1 << 20;

    /// Connects once to create or check the schema; nullptr and error on failure.
    static std::shared_ptr<const PostgresObjectStore>
    open(const QString &connectionString, QString *error = nullptr,
         std::shared_ptr<PostgresConnectionPool> pool = {});

    bool exists(const QString &name) const override;
    Result<void> upload(const QString &name, const QString &localFile) const override;
    Result<void> download(const QString &name, const QString &localFile) const override;
    Result<void> remove(const QString &name) const override;

    explicit PostgresObjectStore(QString connectionString,
                                 std::shared_ptr<PostgresConnectionPool> pool = {});

private:
    /// The connection of one call: borrowed, or made for it.
    struct CallConnection
    {
        std::optional<PostgresConnectionPool::Lease> lease;
        std::unique_ptr<PostgresConnection> own;

        PostgresConnection &get() { return lease ? **lease : *own; }
    };
    CallConnection connectionForCall() const;

    QString m_connectionString;
    std::shared_ptr<PostgresConnectionPool> m_pool;
};

} // namespace qv::backend
