#include "checkeddecoder.h"

#include "messagereader.h"
#include "messagetag_p.h"
#include "messagetext_p.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

// Plain ASCII into UTF-16, eight characters at a time where the processor has the means: a loop
// of one character at a time took a third of decoding a record of short texts.
void widen(QByteArrayView ascii, char16_t *out)
{
    const char *from = ascii.data();
    const qsizetype n = ascii.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
    }
#endif
    for (; i < n; ++i)
        out[i] = char16_t(quint8(from[i]));
}

} // namespace

// Reads what skip() passed without checking it again, but never past the end: on bytes that
// it did not pass, reads stop there and give empty values.
class CheckedDecoder::Builder
{
public:
    explicit Builder(QByteArrayView bytes)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
    {}

    Value value(int depth);
    ValueMap map(const KnownKeys *known, int depth);

private:
    // Longer texts take memory of their own, so that a text kept does not keep a large block.
    static constexpr qsizetype sharedTextUnits = 256;
    static constexpr qsizetype blockUnits = 1024;

    qsizetype left() const { return m_end - m_at; }
    quint64 size();
    QByteArrayView sized();
    quint64 fixed64();
    QString text(QByteArrayView utf8);
    char16_t *room(qsizetype units);

    const char *m_at;
    const char *const m_end;
    // The block that short texts are decoded into, from m_free on.
    QString m_block;
    char16_t *m_free = nullptr;
    qsizetype m_freeUnits = 0;
};

quint64 CheckedDecoder::Builder::size()
{
    quint64 n = 0;
    for (int shift = 0; m_at != m_end && shift < 64; shift += 7) {
        const quint8 b = quint8(*m_at++);
        n |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
    }
    // Every item of a list or map takes one byte at least, as does every byte of a run.
    return std::min(n, quint64(left()));
}

QByteArrayView CheckedDecoder::Builder::sized()
{
    const qsizetype n = qsizetype(size());
    const QByteArrayView bytes(m_at, n);
    m_at += n;
    return bytes;
}

quint64 CheckedDecoder::Builder::fixed64()
{
    if (left() < 8) {
        m_at = m_end;
        return 0;
    }
    quint64 v = 0;
    std::memcpy(&v, m_at, sizeof v);
    m_at += 8;
    return qFromLittleEndian(v);
}

// units free code units in the block, which then follow each other; a text's terminating null
// takes one. A text takes one byte more on the wire than its units here at least, so the block
// need not be larger than what is left of the bytes.
char16_t *CheckedDecoder::Builder::room(qsizetype units)
{
    if (m_freeUnits < units) {
        const qsizetype size = std::max(units, std::min(units + left(), blockUnits));
        m_block = QString(size, Qt::Uninitialized);
        m_free = m_block.data_ptr().data();
        m_freeUnits = size;
    }
    char16_t *at = m_free;
    m_free += units;
    m_freeUnits -= units;
    return at;
}

QString CheckedDecoder::Builder::text(QByteArrayView utf8)
{
    const qsizetype n = utf8.size();
    if (n == 0 || n > sharedTextUnits || !isAscii(utf8)) {
        bool ok = true;
        return decodeUtf8(utf8, &ok);
    }
    char16_t *at = room(n + 1);
    widen(utf8, at);
    at[n] = u'\0';
    // The text shares the block: its data lies inside it, as that of a string whose front was
    // cut off does.
    QString::DataPointer &block = m_block.data_ptr();
    block.d_ptr()->ref();
    return QString(QString::DataPointer(block.d_ptr(), at, n));
}

Value CheckedDecoder::Builder::value(int depth)
{
    if (m_at == m_end || depth > MessageLimits::defaultMaxDepth)
        return Value();
    switch (quint8(*m_at++)) {
    case TagFalse:
        return Value(false);
    case TagTrue:
        return Value(true);
    case TagInt:
        return Value(qint64(fixed64()));
    case TagDouble:
        return Value(std::bit_cast<double>(fixed64()));
    case TagString:
        return Value(text(sized()));
    case TagBytes:
        return Value(sized().toByteArray());
    case TagTimestamp:
        return Value(Timestamp(qint64(fixed64())));
    case TagList: {
        const quint64 n = size();
        ValueList list;
        list.reserve(qsizetype(n));
        for (quint64 i = 0; i < n; ++i)
            list.append(value(depth + 1));
        return Value(std::move(list));
    }
    case TagMap:
        return Value(map(nullptr, depth));
    default:
        return Value();
    }
}

ValueMap CheckedDecoder::Builder::map(const KnownKeys *known, int depth)
{
    const quint64 n = size();
    std::vector<ValueMap::Entry> entries;
    entries.reserve(size_t(n));
    for (quint64 i = 0; i < n; ++i) {
        const QByteArrayView utf8 = sized();
        const QString *name = known ? known->find(utf8, qsizetype(i)) : nullptr;
        QString key = name ? *name : text(utf8);
        entries.emplace_back(std::move(key), value(depth + 1));
    }
    return unique(std::move(entries));
}

Value CheckedDecoder::value(QByteArrayView checked)
{
    return Builder(checked).value(0);
}

ValueMap CheckedDecoder::map(QByteArrayView checked, const KnownKeys *known)
{
    if (checked.isEmpty() || quint8(checked.front()) != TagMap)
        return ValueMap();
    return Builder(checked.sliced(1)).map(known, 0);
}

ValueMap CheckedDecoder::unique(std::vector<ValueMap::Entry> entries)
{
    // skip() refused maps whose keys repeat.
    ValueMap map;
    map.m_entries = std::move(entries);
    return map;
}

} // namespace qv
