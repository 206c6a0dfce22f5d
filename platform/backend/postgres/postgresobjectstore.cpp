/*
 * Stores named binary objects in PostgreSQL: an objects row names a generation, whose bytes sit in
 * object_chunks rows numbered from 0. Every public call first validates the name with checkName,
 * then gets a connection through connectionForCall and maps any DatabaseError to a BackendFailure.
 * upload writes a fresh generation under a per-name advisory lock and switches the row to it,
 * deleting the previous generation's chunks in the same transaction. download reads one generation
 * chunk by chunk inside a repeatable-read, read-only transaction into a QSaveFile, and remove
 * deletes the row and its chunks together. Calls share nothing but the connection string and the
 * pool.
 */
#include "postgresobjectstore.h"

#include "postgresconnection.h"
#include "postgresconnectionpool.h"
#include "postgresschema.h"
#include "postgrestransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <backend/database/databaseerror.h>

namespace qv::backend {

namespace {

// Only the "unavailable" code passes through; every other database error is reported as "unknown",
// with the database's message kept.
BackendFailure storeFailure(const DatabaseError &error)
{
    const bool away = error.code() == QLatin1String("unavailable");
    return {away ? QStringLiteral("unavailable") : QStringLiteral("unknown"), error.message()};
}

BackendFailure unknown(const QString &message)
{
    return {QStringLiteral("unknown"), message};
}

} // namespace

PostgresObjectStore::PostgresObjectStore(QString connectionString,
                                         std::shared_ptr<PostgresConnectionPool> pool)
    : m_connectionString(std::move(connectionString))
    , m_pool(std::move(pool))
{}

PostgresObjectStore::CallConnection PostgresObjectStore::connectionForCall() const
{
    // Exactly one of lease and own is set, which CallConnection::get() relies on; without a pool
    // every call opens a connection that is destroyed with the CallConnection.
    CallConnection call;
    if (m_pool)
        call.lease.emplace(m_pool->acquire());
    else
        call.own = std::make_unique<PostgresConnection>(m_connectionString);
    return call;
}

std::shared_ptr<const PostgresObjectStore>
PostgresObjectStore::open(const QString &connectionString, QString *error,
                          std::shared_ptr<PostgresConnectionPool> pool)
{
    try {
        // This connection serves only the schema check and is gone before the store exists; each
        // later call gets its own.
        PostgresConnection connection(connectionString);
        PostgresSchema::prepare(connection);
    } catch (const DatabaseError &failure) {
        if (error)
            *error = failure.message();
        return nullptr;
    }
    return std::make_shared<const PostgresObjectStore>(connectionString, std::move(pool));
}

bool PostgresObjectStore::exists(const QString &name) const
{
    // False also for an invalid name and on any database error, so false does not prove the object
    // is absent.
    if (checkName(name))
        return false;
    try {
        CallConnection call = connectionForCall();
        PostgresConnection &connection = call.get();
        return connection
                   .run("object_exists", "SELECT 1 FROM objects WHERE name = $1",
                        PostgresParams().text(name))
                   .rows() > 0;
    } catch (const DatabaseError &) {
        return false;
    }
}

Result<void> PostgresObjectStore::upload(const QString &name, const QString &localFile) const
{
    if (auto failure = checkName(name))
        return *failure;
    QFile in(localFile);
    if (!QFileInfo(localFile).isFile() || !in.open(QIODevice::ReadOnly))
        return BackendFailure{QStringLiteral("invalid-argument"),
                              QStringLiteral("Cannot read the local file %1.").arg(localFile)};
    try {
        CallConnection call = connectionForCall();
        PostgresConnection &connection = call.get();
        PostgresTransaction transaction(connection);
        // Uploads of one name take turns, so each replaced generation is removed once.
        connection.run("object_lock", "SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
                       PostgresParams().text(name));
        // A new sequence value per upload, so this upload's chunk rows never share a generation
        // with another object's or another upload's.
        const qint64 generation =
            connection.run("object_generation", "SELECT nextval('object_generations')")
                .integer(0, 0);
        qint64 size = 0;
        qint64 chunks = 0;
        // Memory holds one chunk of at most chunkSize (1 MiB) at a time; a 2.5 MiB file gives
        // chunks seq 0, 1 and 2 of 1 MiB, 1 MiB and 0.5 MiB, so size 2621440 and chunks 3.
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(chunkSize);
            // A read error returns before commit() is reached, so the object row is never switched
            // to the partial generation.
            if (chunk.isEmpty() && in.error() != QFile::NoError)
                return unknown(
                    QStringLiteral("Cannot read %1: %2").arg(localFile, in.errorString()));
            // An empty read without an error ends the loop rather than spinning on a file that
            // stops advancing.
            if (chunk.isEmpty())
                break;
            connection.run("object_chunk",
                           "INSERT INTO object_chunks (generation, seq, data) VALUES ($1, $2, $3)",
                           PostgresParams().integer(generation).integer(chunks).bytes(chunk));
            size += chunk.size();
            ++chunks;
        }
        // Checked again because atEnd() may end the loop right after a failed read.
        if (in.error() != QFile::NoError)
            return unknown(QStringLiteral("Cannot read %1: %2").arg(localFile, in.errorString()));
        // Read before the upsert, since afterwards the row holds the new generation.
        const PostgresResult previous =
            connection.run("object_previous", "SELECT generation FROM objects WHERE name = $1",
                           PostgresParams().text(name));
        connection.run(
            "object_put",
            "INSERT INTO objects (name, generation, size, chunks)"
            " VALUES ($1, $2, $3, $4) ON CONFLICT (name) DO UPDATE"
            " SET generation = excluded.generation, size = excluded.size,"
            " chunks = excluded.chunks",
            PostgresParams().text(name).integer(generation).integer(size).integer(chunks));
        // An empty file still gets its row, with size 0 and chunks 0; download then writes an
        // empty file.
        if (previous.rows() > 0)
            connection.run("object_drop_chunks", "DELETE FROM object_chunks WHERE generation = $1",
                           PostgresParams().integer(previous.integer(0, 0)));
        transaction.commit();
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return {};
}

Result<void> PostgresObjectStore::download(const QString &name, const QString &localFile) const
{
    if (auto failure = checkName(name))
        return *failure;
    try {
        CallConnection call = connectionForCall();
        PostgresConnection &connection = call.get();
        // One snapshot for every chunk read, so an upload committing meanwhile cannot delete parts
        // of the generation being read.
        PostgresTransaction transaction(connection, PostgresTransaction::Mode::RepeatableReadOnly);
        const PostgresResult object =
            connection.run("object_get", "SELECT generation, chunks FROM objects WHERE name = $1",
                           PostgresParams().text(name));
        // Checked before any folder or file is made, so a missing object leaves the local disk
        // untouched.
        if (object.rows() == 0)
            return objectNotFound();
        const qint64 generation = object.integer(0, 0);
        const qint64 chunks = object.integer(0, 1);
        const QString folder = QFileInfo(localFile).absolutePath();
        if (!QDir().mkpath(folder))
            return unknown(QStringLiteral("Cannot create the folder %1.").arg(folder));
        // QSaveFile replaces localFile only on commit(); cancelWriting() discards its temporary,
        // so a failed download leaves any earlier file as it was.
        QSaveFile out(localFile);
        if (!out.open(QIODevice::WriteOnly))
            return unknown(QStringLiteral("Cannot write %1: %2").arg(localFile, out.errorString()));
        for (qint64 seq = 0; seq < chunks; ++seq) {
            const PostgresResult chunk = connection.run(
                "object_read", "SELECT data FROM object_chunks WHERE generation = $1 AND seq = $2",
                PostgresParams().integer(generation).integer(seq));
            // A missing chunk is reported with a 1-based part number: seq 2 of 5 chunks reads
            // "part 3 of 5".
            if (chunk.rows() != 1) {
                out.cancelWriting();
                return unknown(QStringLiteral("The object %1 lacks part %2 of %3.")
                                   .arg(name)
                                   .arg(seq + 1)
                                   .arg(chunks));
            }
            const QByteArray data = chunk.bytes(0, 0);
            if (out.write(data) != data.size()) {
                out.cancelWriting();
                return unknown(
                    QStringLiteral("Cannot write %1: %2").arg(localFile, out.errorString()));
            }
        }
        transaction.commit();
        // The file replaces localFile only after every chunk was read and the transaction ended.
        if (!out.commit())
            return unknown(QStringLiteral("Cannot write %1: %2").arg(localFile, out.errorString()));
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return {};
}

Result<void> PostgresObjectStore::remove(const QString &name) const
{
    if (auto failure = checkName(name))
        return *failure;
    try {
        CallConnection call = connectionForCall();
        PostgresConnection &connection = call.get();
        PostgresTransaction transaction(connection);
        // RETURNING hands back the generation whose chunks go in the same transaction; no row
        // means not found and nothing is deleted.
        const PostgresResult removed = connection.run("object_delete",
                                                      "DELETE FROM objects WHERE name = $1"
                                                      " RETURNING generation",
                                                      PostgresParams().text(name));
        if (removed.rows() == 0)
            return objectNotFound();
        connection.run("object_drop_chunks", "DELETE FROM object_chunks WHERE generation = $1",
                       PostgresParams().integer(removed.integer(0, 0)));
        transaction.commit();
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return {};
}

} // namespace qv::backend
