/*
 * Creates the backend's tables, function and sequence in a database on its first start and checks
 * them on every start. prepare looks for the quorvel_schema table and, when it is absent, calls
 * create. create works inside one transaction under an advisory lock: it checks again, refuses a
 * schema that already holds other tables, runs all the DDL and writes the version row, then
 * commits. prepare then requires exactly one version row equal to PostgresSchema::version and
 * requires every name in tables to exist. Any mismatch throws DatabaseError and leaves the
 * database unchanged.
 */
#include "postgresschema.h"

#include "postgresconnection.h"
#include "postgrestransaction.h"

#include <QStringList>
#include <backend/database/databaseerror.h>

namespace qv::backend {

namespace {

// Ids and paths compare in byte order ("C" collation), as the query order needs.
const char *const createSql = R"(
CREATE TABLE quorvel_schema (
    name text PRIMARY KEY,
    version integer NOT NULL);
CREATE TABLE documents (
    collection text COLLATE "C" NOT NULL,
    id text COLLATE "C" NOT NULL,
    data bytea NOT NULL,
    PRIMARY KEY (collection, id));
CREATE TABLE document_fields (
    collection text COLLATE "C" NOT NULL,
    id text COLLATE "C" NOT NULL,
    field text COLLATE "C" NOT NULL,
    kind smallint NOT NULL,
    key bytea NOT NULL,
    PRIMARY KEY (collection, field, kind, key, id),
    FOREIGN KEY (collection, id) REFERENCES documents ON DELETE CASCADE);
CREATE INDEX document_fields_document ON document_fields (collection, id);
CREATE FUNCTION quorvel_write_document(p_collection text, p_id text, p_data bytea,
                                       p_fields text[], p_kinds smallint[], p_keys bytea[])
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    path text := p_collection || '/' || p_id;
BEGIN
    IF p_data IS NULL THEN
        DELETE FROM documents WHERE collection = p_collection AND id = p_id;
    ELSE
        INSERT INTO documents (collection, id, data) VALUES (p_collection, p_id, p_data)
            ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data;
        DELETE FROM document_fields WHERE collection = p_collection AND id = p_id;
        INSERT INTO document_fields (collection, id, field, kind, key)
            SELECT DISTINCT p_collection, p_id, f, k, v
            FROM unnest(p_fields, p_kinds, p_keys) AS entry(f, k, v);
    END IF;
    -- A notification carries at most 8000 bytes; an empty one means "anything may have
    -- changed".
    IF octet_length(path) > 7000 THEN
        path := '';
    END IF;
    PERFORM pg_notify('quorvel_documents', path);
END $$;
CREATE TABLE accounts (
    uid text COLLATE "C" PRIMARY KEY,
    email text COLLATE "C" NOT NULL UNIQUE,
    password_hash text NOT NULL,
    email_verified boolean NOT NULL DEFAULT false,
    created_at bigint NOT NULL);
CREATE TABLE action_tokens (
    token_hash text PRIMARY KEY,
    uid text COLLATE "C" NOT NULL REFERENCES accounts ON DELETE CASCADE,
    kind text NOT NULL,
    expires_at bigint NOT NULL);
CREATE INDEX action_tokens_uid ON action_tokens (uid, kind);
CREATE TABLE sessions (
    token_hash text PRIMARY KEY,
    uid text COLLATE "C" NOT NULL REFERENCES accounts ON DELETE CASCADE,
    created_at bigint NOT NULL,
    expires_at bigint NOT NULL);
CREATE INDEX sessions_uid ON sessions (uid);
CREATE SEQUENCE object_generations;
CREATE TABLE objects (
    name text COLLATE "C" PRIMARY KEY,
    generation bigint NOT NULL UNIQUE,
    size bigint NOT NULL,
    chunks integer NOT NULL);
CREATE TABLE object_chunks (
    generation bigint NOT NULL,
    seq integer NOT NULL,
    data bytea NOT NULL,
    PRIMARY KEY (generation, seq));
)";

// These are the tables checked on every start. quorvel_schema is checked through the version query
// instead, and the sequence and the function are not checked.
const char *const tables[] = {"documents", "document_fields", "accounts",     "action_tokens",
                              "sessions",  "objects",         "object_chunks"};

void create(PostgresConnection &connection)
{
    // The transaction is begun before the lock because pg_advisory_xact_lock holds only until
    // commit or rollback. On an early return or a throw, the destructor rolls back and so releases
    // the lock.
    PostgresTransaction transaction(connection);
    // Processes starting at once take turns; the later ones find the tables made.
    connection.exec("SELECT pg_advisory_xact_lock(7270001)");
    // The check is repeated under the lock. A process that waited finds the schema made by the one
    // before it and returns without creating anything; the rollback then only frees the lock.
    if (connection.run("schema_exists", "SELECT to_regclass('quorvel_schema') IS NOT NULL")
            .integer(0, 0))
        return;
    const PostgresResult others =
        connection.run("schema_others", "SELECT count(*) FROM pg_catalog.pg_tables"
                                        " WHERE schemaname = current_schema()");
    // Any existing table in the current schema without quorvel_schema means the database was made
    // by something else, so nothing is created.
    if (others.integer(0, 0) > 0)
        throw DatabaseError(
            QStringLiteral("failed-precondition"),
            QStringLiteral("The database holds other tables and no quorvel schema; it was left "
                           "unchanged. Name an empty database or one made by quorvel."));
    // PostgreSQL DDL is transactional, so if any statement fails, the throw rolls back everything
    // made so far and no partial schema remains.
    connection.exec(createSql);
    // The version row is written before the commit, so the tables and the row become visible
    // together.
    connection.run(
        "schema_insert", "INSERT INTO quorvel_schema (name, version) VALUES ($1, $2)",
        PostgresParams().text(QStringLiteral("quorvel")).integer(PostgresSchema::version));
    transaction.commit();
}

} // namespace

void PostgresSchema::prepare(PostgresConnection &connection)
{
    // to_regclass gives NULL for an unknown name, so IS NOT NULL yields a boolean, which integer()
    // reads as 0 or 1.
    if (!connection.run("schema_exists", "SELECT to_regclass('quorvel_schema') IS NOT NULL")
             .integer(0, 0))
        create(connection);
    const PostgresResult row =
        connection.run("schema_version", "SELECT version FROM quorvel_schema WHERE name = $1",
                       PostgresParams().text(QStringLiteral("quorvel")));
    // name is the primary key, so more than one row cannot occur; zero rows means quorvel_schema
    // exists without its row.
    if (row.rows() != 1)
        throw DatabaseError(QStringLiteral("failed-precondition"),
                            QStringLiteral("The database has no quorvel schema version row; it "
                                           "was left unchanged."));
    const qint64 found = row.integer(0, 0);
    // For example, a database recorded as version 2 is refused while this build needs 1, and both
    // numbers appear in the message.
    if (found != version)
        throw DatabaseError(
            QStringLiteral("failed-precondition"),
            QStringLiteral("The database has schema version %1, this build needs version %2; "
                           "it was left unchanged.")
                .arg(found)
                .arg(version));
    // Every table is checked before throwing, so one message names all the missing ones, such as
    // "sessions, objects".
    QStringList missing;
    for (const char *table : tables) {
        const PostgresResult present =
            connection.run("schema_table", "SELECT to_regclass($1) IS NOT NULL",
                           PostgresParams().text(QString::fromLatin1(table)));
        if (!present.integer(0, 0))
            missing.append(QString::fromLatin1(table));
    }
    if (!missing.isEmpty())
        throw DatabaseError(QStringLiteral("data-loss"),
                            QStringLiteral("The database lacks the tables %1; it was left "
                                           "unchanged.")
                                .arg(missing.join(QStringLiteral(", "))));
}

} // namespace qv::backend
