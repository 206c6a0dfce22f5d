/*
 * Collects the parameters of one statement in three parallel vectors (bytes, type oid and format,
 * 0 for text and 1 for binary) for libpq's parameterised calls. values(), lengths(), formats() and
 * types() return arrays aligned by parameter position. Scalars go in text form except bytes;
 * arrays are laid out in PostgreSQL's binary array format by addArray. The pointers from values()
 * point into m_values, so they hold only while this object lives and takes no further values.
 */
#include "postgresparams.h"

#include <QtEndian>

namespace qv::backend {

namespace {

// Type oids of the built-in types used here (stable across PostgreSQL versions).
constexpr unsigned int boolOid = 16;
constexpr unsigned int byteaOid = 17;
constexpr unsigned int int8Oid = 20;
constexpr unsigned int int2Oid = 21;
constexpr unsigned int textOid = 25;
constexpr unsigned int int2ArrayOid = 1005;
constexpr unsigned int textArrayOid = 1009;
constexpr unsigned int byteaArrayOid = 1001;

// Big-endian because PostgreSQL's binary format is in network byte order.
void appendInt32(QByteArray &out, qint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    out.append(buffer, 4);
}

} // namespace

PostgresParams &PostgresParams::text(const QString &value)
{
    add(value.toUtf8(), textOid, 0);
    return *this;
}

PostgresParams &PostgresParams::integer(qint64 value)
{
    // Decimal text, e.g. -42 becomes "-42", which the server parses as int8.
    add(QByteArray::number(value), int8Oid, 0);
    return *this;
}

PostgresParams &PostgresParams::boolean(bool value)
{
    // "t" and "f" are PostgreSQL's text forms of a boolean.
    add(value ? QByteArray("t") : QByteArray("f"), boolOid, 0);
    return *this;
}

PostgresParams &PostgresParams::bytes(const QByteArray &value)
{
    // Binary, so raw bytes travel as they are, with no escaping as bytea text would need.
    add(value, byteaOid, 1);
    return *this;
}

PostgresParams &PostgresParams::textArray(const QList<QString> &values)
{
    QList<QByteArray> elements;
    elements.reserve(values.size());
    for (const QString &value : values)
        elements.append(value.toUtf8());
    addArray(textArrayOid, textOid, elements);
    return *this;
}

PostgresParams &PostgresParams::smallintArray(const QList<qint16> &values)
{
    QList<QByteArray> elements;
    elements.reserve(values.size());
    for (qint16 value : values) {
        char buffer[2];
        // Each int2 element is two big-endian bytes: 258 becomes 0x01 0x02.
        qToBigEndian(value, buffer);
        elements.append(QByteArray(buffer, 2));
    }
    addArray(int2ArrayOid, int2Oid, elements);
    return *this;
}

PostgresParams &PostgresParams::bytesArray(const QList<QByteArray> &values)
{
    addArray(byteaArrayOid, byteaOid, values);
    return *this;
}

void PostgresParams::add(QByteArray value, unsigned int type, int format)
{
    // A null data pointer would send SQL NULL, so empty values keep a valid one.
    if (value.isNull())
        value = QByteArray("");
    m_values.push_back(std::move(value));
    m_types.push_back(type);
    m_formats.push_back(format);
}

void PostgresParams::addArray(unsigned int arrayType, unsigned int elementType,
                              const QList<QByteArray> &elements)
{
    // Dimensions (none for an empty array), a has-nulls flag, the element type, then per
    // dimension its size and lower bound; then every element as its length and bytes.
    QByteArray array;
    // For textArray({"a", "bc"}) the header is 1, 0, 25, 2, 1 (20 bytes), then 1 "a" and 2 "bc",
    // 31 bytes in all; an empty array is only 0, 0, 25.
    appendInt32(array, elements.isEmpty() ? 0 : 1);
    // Zero because no element is ever written as NULL here: every element gets a real length.
    appendInt32(array, 0);
    appendInt32(array, qint32(elementType));
    if (!elements.isEmpty()) {
        appendInt32(array, qint32(elements.size()));
        // 1 is the lower bound, PostgreSQL's default first index.
        appendInt32(array, 1);
    }
    for (const QByteArray &element : elements) {
        appendInt32(array, qint32(element.size()));
        array.append(element);
    }
    add(std::move(array), arrayType, 1);
}

std::vector<const char *> PostgresParams::values() const
{
    std::vector<const char *> values;
    values.reserve(m_values.size());
    // Borrowed pointers into m_values; lengths() gives the sizes, so embedded zero bytes are sent
    // as they are.
    for (const QByteArray &value : m_values)
        values.push_back(value.constData());
    return values;
}

std::vector<int> PostgresParams::lengths() const
{
    std::vector<int> lengths;
    lengths.reserve(m_values.size());
    for (const QByteArray &value : m_values)
        lengths.push_back(int(value.size()));
    return lengths;
}

std::vector<int> PostgresParams::formats() const
{
    return m_formats;
}

} // namespace qv::backend
