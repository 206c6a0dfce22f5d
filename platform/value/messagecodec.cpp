#include "messagecodec.h"

#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <cstring>

namespace qv {

namespace {

enum Tag : quint8
{
    TagNull = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagInt = 3,
    TagDouble = 4,
    TagString = 5,
    TagBytes = 6,
    TagTimestamp = 7,
    TagList = 8,
    TagMap = 9,
};

class Writer
{
public:
    void tag(Tag t) { m_out.append(char(t)); }

    void size(quint64 n)
    {
        do {
            quint8 byte = n & 0x7f;
            n >>= 7;
            if (n)
                byte |= 0x80;
            m_out.append(char(byte));
        } while (n);
    }

    void fixed64(quint64 v)
    {
        for (int i = 0; i < 8; ++i)
            m_out.append(char((v >> (8 * i)) & 0xff));
    }

    void blob(const QByteArray &bytes)
    {
        size(quint64(bytes.size()));
        m_out.append(bytes);
    }

    void value(const Value &v)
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
            tag(TagString);
            blob(v.toString().toUtf8());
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
            tag(TagList);
            size(quint64(v.toList().size()));
            for (const Value &item : v.toList())
                value(item);
            break;
        case Value::Type::Map:
            tag(TagMap);
            size(quint64(v.toMap().size()));
            for (const auto &[key, item] : v.toMap()) {
                blob(key.toUtf8());
                value(item);
            }
            break;
        }
    }

    QByteArray result() const { return m_out; }

private:
    QByteArray m_out;
};

class Reader
{
public:
    Reader(const QByteArray &bytes, const MessageCodec::Limits &limits)
        : m_data(bytes)
        , m_limits(limits)
        , m_reservable(quint64(bytes.size()))
    {}

    std::optional<Value> message()
    {
        if (m_data.size() > m_limits.maxBytes) {
            return fail(QStringLiteral("message of %1 bytes exceeds the limit of %2")
                            .arg(m_data.size())
                            .arg(m_limits.maxBytes));
        }
        std::optional<Value> v = value(0);
        if (v && m_pos != m_data.size())
            return fail(
                QStringLiteral("%1 trailing bytes after the value").arg(m_data.size() - m_pos));
        return v;
    }

    QString error() const { return m_error; }

private:
    std::nullopt_t fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = reason + QStringLiteral(" (at byte %1)").arg(m_pos);
        return std::nullopt;
    }

    qsizetype remaining() const { return m_data.size() - m_pos; }

    bool byte(quint8 *out)
    {
        if (remaining() < 1) {
            fail(QStringLiteral("unexpected end of message"));
            return false;
        }
        *out = quint8(m_data[m_pos++]);
        return true;
    }

    bool fixed64(quint64 *out)
    {
        if (remaining() < 8) {
            fail(QStringLiteral("unexpected end of message"));
            return false;
        }
        quint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v |= quint64(quint8(m_data[m_pos + i])) << (8 * i);
        m_pos += 8;
        *out = v;
        return true;
    }

    // A size never exceeds the bytes left: every element takes at least one byte.
    bool size(quint64 *out)
    {
        quint64 n = 0;
        for (int shift = 0;; shift += 7) {
            quint8 b = 0;
            if (!byte(&b))
                return false;
            if (shift == 63 && (b & 0x7e)) {
                fail(QStringLiteral("size does not fit in 64 bits"));
                return false;
            }
            n |= quint64(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
            if (shift >= 63) {
                fail(QStringLiteral("size does not fit in 64 bits"));
                return false;
            }
        }
        if (n > quint64(remaining())) {
            fail(QStringLiteral("size %1 exceeds the %2 bytes left").arg(n).arg(remaining()));
            return false;
        }
        *out = n;
        return true;
    }

    // Every element takes at least one byte, so the counts of all the lists and maps of a whole
    // message add up to no more than its size. Reserving from that one budget, rather than from
    // each count against the bytes left, keeps nested containers that each claim the rest of the
    // message from reserving its size many times over.
    qsizetype reservation(quint64 count)
    {
        const quint64 granted = std::min(count, m_reservable);
        m_reservable -= granted;
        return qsizetype(granted);
    }

    // A sized run of bytes, seen in place.
    bool bytes(QByteArrayView *out)
    {
        quint64 n = 0;
        if (!size(&n))
            return false;
        *out = QByteArrayView(m_data).sliced(m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return true;
    }

    bool blob(QByteArray *out)
    {
        QByteArrayView view;
        if (!bytes(&view))
            return false;
        *out = view.toByteArray();
        return true;
    }

    bool text(QString *out)
    {
        // Decoded in place: texts are most of what a message holds.
        QByteArrayView utf8;
        if (!bytes(&utf8))
            return false;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *out = decoder(utf8);
        if (decoder.hasError()) {
            fail(QStringLiteral("text is not valid UTF-8"));
            return false;
        }
        return true;
    }

    std::optional<Value> value(int depth)
    {
        if (depth > m_limits.maxDepth)
            return fail(QStringLiteral("values nested deeper than %1").arg(m_limits.maxDepth));
        quint8 t = 0;
        if (!byte(&t))
            return std::nullopt;
        switch (t) {
        case TagNull:
            return Value();
        case TagFalse:
            return Value(false);
        case TagTrue:
            return Value(true);
        case TagInt: {
            quint64 v = 0;
            if (!fixed64(&v))
                return std::nullopt;
            return Value(qint64(v));
        }
        case TagDouble: {
            quint64 v = 0;
            if (!fixed64(&v))
                return std::nullopt;
            return Value(std::bit_cast<double>(v));
        }
        case TagString: {
            QString s;
            if (!text(&s))
                return std::nullopt;
            return Value(std::move(s));
        }
        case TagBytes: {
            QByteArray b;
            if (!blob(&b))
                return std::nullopt;
            return Value(b);
        }
        case TagTimestamp: {
            quint64 v = 0;
            if (!fixed64(&v))
                return std::nullopt;
            return Value(Timestamp(qint64(v)));
        }
        case TagList: {
            quint64 n = 0;
            if (!size(&n))
                return std::nullopt;
            ValueList list;
            list.reserve(reservation(n));
            for (quint64 i = 0; i < n; ++i) {
                std::optional<Value> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list.append(std::move(*item));
            }
            return Value(list);
        }
        case TagMap: {
            quint64 n = 0;
            if (!size(&n))
                return std::nullopt;
            std::vector<ValueMap::Entry> entries;
            entries.reserve(size_t(reservation(n)));
            for (quint64 i = 0; i < n; ++i) {
                QString key;
                if (!text(&key))
                    return std::nullopt;
                std::optional<Value> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                entries.emplace_back(std::move(key), std::move(*item));
            }
            QString repeated;
            std::optional<ValueMap> map = ValueMap::fromEntries(std::move(entries), &repeated);
            if (!map)
                return fail(QStringLiteral("duplicate map key \"%1\"").arg(repeated));
            return Value(std::move(*map));
        }
        default:
            --m_pos;
            return fail(QStringLiteral("unknown type tag %1").arg(t));
        }
    }

    const QByteArray &m_data;
    const MessageCodec::Limits m_limits;
    quint64 m_reservable;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace

QByteArray MessageCodec::encode(const Value &value)
{
    Writer writer;
    writer.value(value);
    return writer.result();
}

std::optional<Value> MessageCodec::decode(const QByteArray &bytes, QString *error)
{
    return decode(bytes, Limits(), error);
}

std::optional<Value> MessageCodec::decode(const QByteArray &bytes, const Limits &limits,
                                          QString *error)
{
    Reader reader(bytes, limits);
    std::optional<Value> result = reader.message();
    if (!result && error)
        *error = reader.error();
    return result;
}

} // namespace qv
