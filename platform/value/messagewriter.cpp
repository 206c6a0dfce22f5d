#include "messagewriter.h"

#include "messagetag_p.h"

#include <bit>
#include <cstring>
#include <utility>

namespace qv {

void MessageWriter::longSize(quint64 n)
{
    char bytes[10];
    int used = 0;
    do {
        quint8 byte = n & 0x7f;
        n >>= 7;
        if (n)
            byte |= 0x80;
        bytes[used++] = char(byte);
    } while (n);
    std::memcpy(room(used), bytes, size_t(used));
}

void MessageWriter::fixed64(quint64 v)
{
    char *at = room(8);
    for (int i = 0; i < 8; ++i)
        at[i] = char((v >> (8 * i)) & 0xff);
}

void MessageWriter::prepend(QByteArrayView bytes)
{
    if (bytes.size() <= m_front) {
        m_front -= bytes.size();
        std::memcpy(m_out.data() + m_front, bytes.data(), size_t(bytes.size()));
    } else {
        m_out.insert(m_front, bytes);
        m_end += bytes.size();
    }
}

QByteArray MessageWriter::take()
{
    m_out.truncate(std::exchange(m_end, 0));
    // Dropping bytes at the front of an unshared array only moves its start.
    if (m_front > 0)
        m_out.remove(0, std::exchange(m_front, 0));
    return std::exchange(m_out, QByteArray());
}

void MessageWriter::text(QByteArrayView utf8)
{
    tag(TagString);
    blob(utf8);
}

void MessageWriter::listHeader(quint64 count)
{
    tag(TagList);
    size(count);
}

void MessageWriter::mapHeader(quint64 count)
{
    tag(TagMap);
    size(count);
}

void MessageWriter::value(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Null:
        tag(TagNull);
        break;
    case Value::Type::Bool:
        tag(v.toBool() ? TagTrue : TagFalse);
        break;
    case Value::Type::Int:
        tag(TagInt);
        fixed64(quint64(v.toInt()));
        break;
    case Value::Type::Double:
        tag(TagDouble);
        fixed64(std::bit_cast<quint64>(v.toDouble()));
        break;
    case Value::Type::String:
        text(v.toString().toUtf8());
        break;
    case Value::Type::Bytes:
        tag(TagBytes);
        blob(v.toBytes());
        break;
    case Value::Type::Timestamp:
        tag(TagTimestamp);
        fixed64(quint64(v.toTimestamp().microsecondsSinceEpoch()));
        break;
    case Value::Type::List:
        listHeader(quint64(v.toList().size()));
        for (const Value &item : v.toList())
            value(item);
        break;
    case Value::Type::Map:
        mapHeader(quint64(v.toMap().size()));
        for (const auto &[k, item] : v.toMap()) {
            key(k.toUtf8());
            value(item);
        }
        break;
    }
}

} // namespace qv
