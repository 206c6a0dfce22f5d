#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

struct pg_result;

namespace qv::backend {

/// The rows of one statement, in binary form (statements ask for binary results).
class PostgresResult
{
public:
    explicit PostgresResult(pg_result *result);

    int rows() const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    /// The bytes of a value in place, valid while the result lives.
    QByteArrayView view(int row, int column) const;
    QString text(int row, int column) const;
    /// An int2, int4 or int8 column; a bool column gives 0 or 1.
    qint64 integer(int row, int column) const;
    /// Rows changed by an INSERT, UPDATE or DELETE.
    qint64 affected() const;

private:
    struct Clear
    {
        void operator()(pg_result *result) const;
    };
    std::unique_ptr<pg_result, Clear> m_result;
};

} // namespace qv::backend
