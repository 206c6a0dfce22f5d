/*
 * Wraps one libpq result, frees it with PQclear when the wrapper goes, and reads its cells by row
 * and column. Every accessor reads straight from libpq's buffer for the cell. bytes copies the
 * cell, view points into it, text decodes it as UTF-8, and integer decodes big-endian binary
 * values by their byte width.
 */
#include "postgresresult.h"

#include <QtEndian>
#include <libpq-fe.h>

namespace qv::backend {

void PostgresResult::Clear::operator()(pg_result *result) const
{
    PQclear(result);
}

PostgresResult::PostgresResult(pg_result *result)
    : m_result(result)
{}

int PostgresResult::rows() const
{
    return PQntuples(m_result.get());
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QByteArray PostgresResult::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column),
                      PQgetlength(m_result.get(), row, column));
}

QByteArrayView PostgresResult::view(int row, int column) const
{
    // The view points into memory owned by m_result, so it dangles once this PostgresResult is
    // destroyed; use bytes() to keep a value longer.
    return QByteArrayView(PQgetvalue(m_result.get(), row, column),
                          PQgetlength(m_result.get(), row, column));
}

QString PostgresResult::text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column),
                             PQgetlength(m_result.get(), row, column));
}

qint64 PostgresResult::integer(int row, int column) const
{
    const char *value = PQgetvalue(m_result.get(), row, column);
    // The byte width picks the decoding: 1 byte is a bool, and 2, 4 or 8 bytes are big-endian
    // int2, int4 or int8. For example, the 4 bytes 00 00 01 00 give 256. Any other length,
    // including the 0 that libpq reports for NULL, gives 0.
    switch (PQgetlength(m_result.get(), row, column)) {
    case 1:
        return value[0] != 0 ? 1 : 0;
    case 2:
        return qFromBigEndian<qint16>(value);
    case 4:
        return qFromBigEndian<qint32>(value);
    case 8:
        return qFromBigEndian<qint64>(value);
    default:
        return 0;
    }
}

qint64 PostgresResult::affected() const
{
    // PQcmdTuples gives the count as decimal text, and an empty string for commands that report
    // none, which toLongLong turns into 0.
    return QByteArray(PQcmdTuples(m_result.get())).toLongLong();
}

} // namespace qv::backend
