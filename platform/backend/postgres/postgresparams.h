#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace qv::backend {

/// The parameters of one statement, each sent apart from the statement's text: texts and
/// integers in text form, bytes and arrays in binary form, so no value is ever parsed as SQL.
class PostgresParams
{
public:
    PostgresParams &text(const QString &value);
    PostgresParams &integer(qint64 value);
    PostgresParams &boolean(bool value);
    PostgresParams &bytes(const QByteArray &value);
    /// One-dimensional arrays in PostgreSQL's binary array format.
    PostgresParams &textArray(const QList<QString> &values);
    PostgresParams &smallintArray(const QList<qint16> &values);
    PostgresParams &bytesArray(const QList<QByteArray> &values);

    int count() const { return int(m_values.size()); }
    const std::vector<unsigned int> &types() const { return m_types; }
    std::vector<const char *> values() const;
    std::vector<int> lengths() const;
    std::vector<int> formats() const;

private:
    void add(QByteArray value, unsigned int type, int format);
    void addArray(unsigned int arrayType, unsigned int elementType,
                  const QList<QByteArray> &elements);

    std::vector<QByteArray> m_values;
    std::vector<unsigned int> m_types;
    std::vector<int> m_formats;
};

} // namespace qv::backend
