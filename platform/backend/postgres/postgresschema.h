#pragma once

namespace qv::backend {

class PostgresConnection;

/// The tables of the backend in a PostgreSQL database and their version.
///
/// The first start creates every table in an empty database (one transaction, so several
/// processes starting at once create them once). Every start checks the version row and the
/// tables; a database of another version, with tables missing, or holding other data without
/// the version row is refused and left unchanged.
class PostgresSchema
{
public:
    /// The version this build reads and writes.
    static constexpr int version = 1;
    /// The channel that every committed document write notifies with "<collection>/<id>".
    static constexpr const char *channel = "quorvel_documents";

    /// Creates the tables in an empty database or checks those there. Throws DatabaseError:
    /// "failed-precondition" for another version or a foreign database, "data-loss" for
    /// missing tables, "unavailable" when the server cannot be reached.
    static void prepare(PostgresConnection &connection);
};

} // namespace qv::backend
