#include "messagereader.h"

#include "messagetag_p.h"
#include "messagetext_p.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

namespace qv {

namespace {

// Keys of one record mostly differ in length or in their first byte, which settles most
// comparisons without a call.
bool sameKey(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() &&
           (a.isEmpty() ||
            (a.front() == b.front() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0));
}

bool sameKey(const QString &a, const QString &b)
{
    return a == b;
}

// The first key that repeats an earlier one, or -1. Maps are small: pairwise comparison
// costs less than a set for them.
template<typename Key>
qsizetype repeatedKey(std::span<const Key> keys)
{
    if (keys.size() <= 16) {
        for (size_t i = 1; i < keys.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (sameKey(keys[i], keys[j]))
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

// The keys of one map as its check reads them, kept on the stack for records of a few fields.
class MapKeys
{
public:
    // count never exceeds the bytes left, as every key takes at least one.
    explicit MapKeys(quint64 count)
        : m_count(size_t(count))
    {
        if (m_count > inPlace)
            m_many.reserve(m_count);
    }

    void append(QByteArrayView key)
    {
        if (m_count > inPlace)
            m_many.push_back(key);
        else
            m_few.keys[m_size++] = key;
    }

    std::span<const QByteArrayView> all() const
    {
        return m_count > inPlace ? std::span<const QByteArrayView>(m_many)
                                 : std::span<const QByteArrayView>(m_few.keys, m_size);
    }

private:
    static constexpr size_t inPlace = 32;

    // Left unset until written: setting all of them for every map of a handful of keys cost a
    // tenth of checking it.
    union Few {
        Few() {}
        QByteArrayView keys[inPlace];
    };

    const size_t m_count;
    size_t m_size = 0;
    Few m_few;
    std::vector<QByteArrayView> m_many;
};

// Checks a value as MessageReader::skip() does, but only in the common case: it passes only
// values that skip() passes, and leaves the rest, malformed or merely unusual (keys that are
// not plain ASCII, sizes written in more than nine bytes), to skip() to decide and explain.
// Keeping no reasons and no positions for them made it several times faster over records.
class QuickCheck
{
public:
    QuickCheck(QByteArrayView bytes, int maxDepth)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
        , m_maxDepth(maxDepth)
    {}

    bool value(int depth);
    const char *at() const { return m_at; }

private:
    Q_ALWAYS_INLINE bool size(quint64 *n);
    Q_ALWAYS_INLINE bool sized(QByteArrayView *out);
    bool map(int depth);

    const char *m_at;
    const char *const m_end;
    const int m_maxDepth;
};

bool QuickCheck::size(quint64 *n)
{
    // Most sizes take one byte.
    if (m_at != m_end && quint8(*m_at) < 0x80) {
        *n = quint8(*m_at++);
        return *n <= quint64(m_end - m_at);
    }
    quint64 v = 0;
    for (int shift = 0; shift <= 56; shift += 7) {
        if (m_at == m_end)
            return false;
        const quint8 b = quint8(*m_at++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            *n = v;
            return v <= quint64(m_end - m_at);
        }
    }
    return false;
}

bool QuickCheck::sized(QByteArrayView *out)
{
    quint64 n = 0;
    if (!size(&n))
        return false;
    *out = QByteArrayView(m_at, qsizetype(n));
    m_at += n;
    return true;
}

bool QuickCheck::value(int depth)
{
    if (depth > m_maxDepth || m_at == m_end)
        return false;
    switch (quint8(*m_at++)) {
    case TagNull:
    case TagFalse:
    case TagTrue:
        return true;
    case TagInt:
    case TagDouble:
    case TagTimestamp:
        if (m_end - m_at < 8)
            return false;
        m_at += 8;
        return true;
    case TagString: {
        QByteArrayView utf8;
        if (!sized(&utf8))
            return false;
        bool ok = isAscii(utf8);
        if (!ok)
            decodeUtf8(utf8, &ok);
        return ok;
    }
    case TagBytes: {
        QByteArrayView bytes;
        return sized(&bytes);
    }
    case TagList: {
        quint64 n = 0;
        if (!size(&n))
            return false;
        for (quint64 i = 0; i < n; ++i) {
            if (!value(depth + 1))
                return false;
        }
        return true;
    }
    case TagMap:
        return map(depth);
    default:
        return false;
    }
}

bool QuickCheck::map(int depth)
{
    quint64 n = 0;
    if (!size(&n))
        return false;
    MapKeys keys(n);
    for (quint64 i = 0; i < n; ++i) {
        QByteArrayView key;
        if (!sized(&key) || !isAscii(key) || !value(depth + 1))
            return false;
        keys.append(key);
    }
    return repeatedKey(keys.all()) < 0;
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

bool MessageReader::textTag()
{
    quint8 t = 0;
    if (!byte(&t))
        return false;
    if (t != TagString) {
        --m_pos;
        fail(QStringLiteral("a text expected"));
        return false;
    }
    return true;
}

bool MessageReader::text(QString *out)
{
    return textTag() && textBytes(out);
}

bool MessageReader::text(QByteArrayView *utf8)
{
    return textTag() && checkText(utf8);
}

QString MessageReader::decodedText(QByteArrayView checkedUtf8)
{
    bool ok = true;
    return decodeUtf8(checkedUtf8, &ok);
}

bool MessageReader::isAscii(QByteArrayView bytes)
{
    return qv::isAscii(bytes);
}

std::optional<Value> MessageReader::value(int depth)
{
    bool ok = true;
    Value value = read(&ok, depth);
    if (!ok)
        return std::nullopt;
    return value;
}

// Values are built where they go: passed up through std::optional at every level, each was
// moved once more per level, which showed in decoding many small records.
Value MessageReader::read(bool *ok, int depth)
{
    const auto failed = [ok] {
        *ok = false;
        return Value();
    };
    if (depth > m_limits.maxDepth) {
        fail(QStringLiteral("values nested deeper than %1").arg(m_limits.maxDepth));
        return failed();
    }
    quint8 t = 0;
    if (!byte(&t))
        return failed();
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
            return failed();
        return Value(qint64(v));
    }
    case TagDouble: {
        quint64 v = 0;
        if (!fixed64(&v))
            return failed();
        return Value(std::bit_cast<double>(v));
    }
    case TagString: {
        QString s;
        if (!textBytes(&s))
            return failed();
        return Value(std::move(s));
    }
    case TagBytes: {
        QByteArrayView b;
        if (!bytes(&b))
            return failed();
        return Value(b.toByteArray());
    }
    case TagTimestamp: {
        quint64 v = 0;
        if (!fixed64(&v))
            return failed();
        return Value(Timestamp(qint64(v)));
    }
    case TagList: {
        quint64 n = 0;
        if (!size(&n))
            return failed();
        ValueList list;
        list.reserve(reservation(n));
        for (quint64 i = 0; i < n; ++i) {
            list.append(read(ok, depth + 1));
            if (!*ok)
                return Value();
        }
        return Value(std::move(list));
    }
    case TagMap: {
        quint64 n = 0;
        if (!size(&n))
            return failed();
        std::vector<ValueMap::Entry> entries;
        entries.reserve(size_t(reservation(n)));
        for (quint64 i = 0; i < n; ++i) {
            QString key;
            if (!textBytes(&key))
                return failed();
            entries.emplace_back(std::move(key), read(ok, depth + 1));
            if (!*ok)
                return Value();
        }
        QString repeated;
        std::optional<ValueMap> map = ValueMap::fromEntries(std::move(entries), &repeated);
        if (!map) {
            fail(QStringLiteral("duplicate map key \"%1\"").arg(repeated));
            return failed();
        }
        return Value(std::move(*map));
    }
    default:
        --m_pos;
        fail(QStringLiteral("unknown type tag %1").arg(t));
        return failed();
    }
}

bool MessageReader::skip(QByteArrayView *span, int depth)
{
    // Most values pass the quick check; the full one below finds what is wrong with the others.
    QuickCheck quick(m_data.sliced(m_pos), m_limits.maxDepth);
    if (quick.value(depth)) {
        const qsizetype start = m_pos;
        m_pos = quick.at() - m_data.data();
        if (span)
            *span = m_data.sliced(start, m_pos - start);
        return true;
    }
    return skipChecked(span, depth);
}

bool MessageReader::skipChecked(QByteArrayView *span, int depth)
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
            ok = skipChecked(nullptr, depth + 1);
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
    MapKeys read(n);
    bool ascii = true;
    for (quint64 i = 0; i < n; ++i) {
        QByteArrayView key;
        if (!checkText(&key) || !skipChecked(nullptr, depth + 1))
            return false;
        ascii = ascii && isAscii(key);
        read.append(key);
    }
    const std::span<const QByteArrayView> keys = read.all();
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
