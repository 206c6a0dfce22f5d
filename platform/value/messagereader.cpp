#include "messagereader.h"

#include "messagetag_p.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

namespace qv {

namespace {

// Eight bytes at a time: texts and keys are long enough for a byte loop to show.
bool isAscii(QByteArrayView bytes)
{
    constexpr quint64 highBits = 0x8080808080808080u;
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    for (; end - at >= 8; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, at, sizeof word);
        if (word & highBits)
            return false;
    }
    return std::all_of(at, end, [](char c) { return quint8(c) < 0x80; });
}

QString decodeUtf8(QByteArrayView utf8, bool *ok)
{
    // Plain ASCII reads the same in Latin-1, whose conversion costs a fraction of a decoder's.
    if (isAscii(utf8)) {
        *ok = true;
        return QString::fromLatin1(utf8);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(utf8);
    *ok = !decoder.hasError();
    return text;
}

// The first key that repeats an earlier one, or -1. Maps are small: pairwise comparison
// costs less than a set for them.
template<typename Key>
qsizetype repeatedKey(std::span<const Key> keys)
{
    if (keys.size() <= 16) {
        for (size_t i = 1; i < keys.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (keys[i] == keys[j])
                    return qsizetype(i);
            }
        }
        return -1;
    }
    std::vector<std::pair<Key, size_t>> sorted;
    sorted.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        sorted.emplace_back(keys[i], i);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    qsizetype first = -1;
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].first == sorted[i - 1].first &&
            (first < 0 || qsizetype(sorted[i].second) < first))
            first = qsizetype(sorted[i].second);
    }
    return first;
}

} // namespace

MessageReader::MessageReader(QByteArrayView bytes, const MessageLimits &limits)
    : m_data(bytes)
    , m_limits(limits)
    , m_reservable(quint64(bytes.size()))
{}

std::nullopt_t MessageReader::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason + QStringLiteral(" (at byte %1)").arg(m_pos);
    return std::nullopt;
}

bool MessageReader::checkSize()
{
    if (m_data.size() <= m_limits.maxBytes)
        return true;
    fail(QStringLiteral("message of %1 bytes exceeds the limit of %2")
             .arg(m_data.size())
             .arg(m_limits.maxBytes));
    return false;
}

bool MessageReader::expectEnd()
{
    if (atEnd())
        return true;
    fail(QStringLiteral("%1 trailing bytes after the value").arg(remaining()));
    return false;
}

bool MessageReader::byte(quint8 *out)
{
    if (remaining() < 1) {
        fail(QStringLiteral("unexpected end of message"));
        return false;
    }
    *out = quint8(m_data[m_pos++]);
    return true;
}

bool MessageReader::fixed64(quint64 *out)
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
bool MessageReader::size(quint64 *out)
{
    // Most sizes take one byte.
    if (remaining() > 0 && quint8(m_data[m_pos]) < 0x80) {
        const quint64 one = quint8(m_data[m_pos]);
        if (one < quint64(remaining())) {
            ++m_pos;
            *out = one;
            return true;
        }
    }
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
qsizetype MessageReader::reservation(quint64 count)
{
    const quint64 granted = std::min(count, m_reservable);
    m_reservable -= granted;
    return qsizetype(granted);
}

// A sized run of bytes, seen in place.
bool MessageReader::bytes(QByteArrayView *out)
{
    quint64 n = 0;
    if (!size(&n))
        return false;
    *out = m_data.sliced(m_pos, qsizetype(n));
    m_pos += qsizetype(n);
    return true;
}

bool MessageReader::textBytes(QString *out)
{
    // Decoded in place: texts are most of what a message holds.
    QByteArrayView utf8;
    if (!bytes(&utf8))
        return false;
    bool ok = false;
    *out = decodeUtf8(utf8, &ok);
    if (!ok) {
        fail(QStringLiteral("text is not valid UTF-8"));
        return false;
    }
    return true;
}

// A text checked as text() checks it; plain ASCII, the common case, needs no decoding.
bool MessageReader::checkText(QByteArrayView *out)
{
    if (!bytes(out))
        return false;
    bool ok = isAscii(*out);
    if (!ok)
        decodeUtf8(*out, &ok);
    if (!ok) {
        fail(QStringLiteral("text is not valid UTF-8"));
        return false;
    }
    return true;
}

bool MessageReader::header(quint8 wanted, quint64 *count)
{
    quint8 t = 0;
    if (!byte(&t))
        return false;
    if (t != wanted) {
        --m_pos;
        fail(QStringLiteral("a %1 expected")
                 .arg(wanted == TagList ? QStringLiteral("list") : QStringLiteral("map")));
        return false;
    }
    return size(count);
}

bool MessageReader::listHeader(quint64 *count)
{
    return header(TagList, count);
}

bool MessageReader::mapHeader(quint64 *count)
{
    return header(TagMap, count);
}

bool MessageReader::key(QByteArrayView *utf8)
{
    return bytes(utf8);
}

bool MessageReader::key(QString *key)
{
    return textBytes(key);
}

bool MessageReader::text(QString *out)
{
    quint8 t = 0;
    if (!byte(&t))
        return false;
    if (t != TagString) {
        --m_pos;
        fail(QStringLiteral("a text expected"));
        return false;
    }
    return textBytes(out);
}

std::optional<Value> MessageReader::value(int depth)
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
        if (!textBytes(&s))
            return std::nullopt;
        return Value(std::move(s));
    }
    case TagBytes: {
        QByteArrayView b;
        if (!bytes(&b))
            return std::nullopt;
        return Value(b.toByteArray());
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
            if (!textBytes(&key))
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

bool MessageReader::skip(QByteArrayView *span, int depth)
{
    const qsizetype start = m_pos;
    if (depth > m_limits.maxDepth) {
        fail(QStringLiteral("values nested deeper than %1").arg(m_limits.maxDepth));
        return false;
    }
    quint8 t = 0;
    if (!byte(&t))
        return false;
    bool ok = true;
    switch (t) {
    case TagNull:
    case TagFalse:
    case TagTrue:
        break;
    case TagInt:
    case TagDouble:
    case TagTimestamp: {
        quint64 v = 0;
        ok = fixed64(&v);
        break;
    }
    case TagString: {
        QByteArrayView utf8;
        ok = checkText(&utf8);
        break;
    }
    case TagBytes: {
        QByteArrayView b;
        ok = bytes(&b);
        break;
    }
    case TagList: {
        quint64 n = 0;
        ok = size(&n);
        for (quint64 i = 0; ok && i < n; ++i)
            ok = skip(nullptr, depth + 1);
        break;
    }
    case TagMap:
        ok = skipMap(depth);
        break;
    default:
        --m_pos;
        fail(QStringLiteral("unknown type tag %1").arg(t));
        return false;
    }
    if (ok && span)
        *span = m_data.sliced(start, m_pos - start);
    return ok;
}

bool MessageReader::skipMap(int depth)
{
    quint64 n = 0;
    if (!size(&n))
        return false;
    // Most maps are records of a few fields, whose keys fit on the stack.
    constexpr size_t inPlace = 32;
    std::array<QByteArrayView, inPlace> fewKeys;
    std::vector<QByteArrayView> manyKeys;
    if (n > inPlace)
        manyKeys.reserve(size_t(std::min(n, quint64(remaining()))));
    bool ascii = true;
    for (quint64 i = 0; i < n; ++i) {
        QByteArrayView key;
        if (!checkText(&key) || !skip(nullptr, depth + 1))
            return false;
        ascii = ascii && isAscii(key);
        if (n > inPlace)
            manyKeys.push_back(key);
        else
            fewKeys[size_t(i)] = key;
    }
    const std::span<const QByteArrayView> keys =
        n > inPlace ? std::span<const QByteArrayView>(manyKeys)
                    : std::span<const QByteArrayView>(fewKeys.data(), size_t(n));
    // Keys that are not plain ASCII compare as decode() compares them: as decoded text.
    qsizetype repeated = -1;
    QString name;
    if (ascii) {
        repeated = repeatedKey(keys);
        if (repeated >= 0)
            name = QString::fromLatin1(keys[size_t(repeated)]);
    } else {
        std::vector<QString> texts;
        texts.reserve(keys.size());
        bool valid = true;
        for (QByteArrayView key : keys)
            texts.push_back(decodeUtf8(key, &valid));
        repeated = repeatedKey(std::span<const QString>(texts));
        if (repeated >= 0)
            name = texts[size_t(repeated)];
    }
    if (repeated >= 0) {
        fail(QStringLiteral("duplicate map key \"%1\"").arg(name));
        return false;
    }
    return true;
}

} // namespace qv
