#pragma once

#include "value.h"

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <limits>
#include <optional>

namespace qv {

/// Bounds on a message that a reader refuses to go past.
struct MessageLimits
{
    /// How deep lists and maps may nest by default.
    static constexpr int defaultMaxDepth = 128;

    /// Longer messages are refused before any byte is read.
    qsizetype maxBytes = std::numeric_limits<qsizetype>::max();
    /// Lists and maps nested deeper are refused.
    int maxDepth = defaultMaxDepth;
};

/// Reads a message of the standard codec piece by piece, for receivers that walk a message of
/// a known shape and keep parts of it in their encoding, to be decoded later or passed on.
///
/// Untrusted input is safe: every read checks what it reads and, on malformed bytes, returns
/// false or std::nullopt and keeps the first reason in error(). skip() checks a value exactly
/// as value() does, so a value that skip() passed decodes without fail. The bytes must outlive
/// the reader.
class MessageReader
{
public:
    explicit MessageReader(QByteArrayView bytes, const MessageLimits &limits = {});

    /// Whether the message is within limits.maxBytes; sets the error when it is not.
    bool checkSize();
    bool atEnd() const { return m_pos == m_data.size(); }
    /// How many bytes have been read.
    qsizetype position() const { return m_pos; }
    /// Fails with a reason when bytes are left over.
    bool expectEnd();
    QString error() const { return m_error; }
    /// The bytes not read yet, seen in place, for a caller that reads some of them its own
    /// way and then passes over them with advance().
    QByteArrayView rest() const { return m_data.sliced(m_pos); }
    /// Passes over bytes that the caller has checked itself, no more than are left.
    void advance(qsizetype bytes) { m_pos += std::clamp(bytes, qsizetype(0), remaining()); }

    /// The next value, decoded; depth tells how deep it sits, for the depth limit.
    std::optional<Value> value(int depth = 0);
    /// The next value as value() gives it, for callers that put it into place themselves: on
    /// failure a null value, with *ok set to false.
    Value read(bool *ok, int depth = 0);
    /// Checks the next value without building it and passes over it; span, when given, then
    /// holds its bytes.
    bool skip(QByteArrayView *span = nullptr, int depth = 0);
    /// The header of a list or map that the next value must be: its number of items (of
    /// key-value pairs for a map). The items follow.
    bool listHeader(quint64 *count);
    bool mapHeader(quint64 *count);
    /// A map's key, as UTF-8 bytes seen in place (not checked: compare it with known keys).
    bool key(QByteArrayView *utf8);
    /// A map's key, decoded.
    bool key(QString *key);
    /// The next value, which must be a text.
    bool text(QString *out);
    /// The next value, which must be a text, checked and seen in place as UTF-8.
    bool text(QByteArrayView *utf8);
    /// The text that UTF-8 bytes checked by text() or key() hold, decoded as the reader
    /// decodes it.
    static QString decodedText(QByteArrayView checkedUtf8);
    /// Whether bytes are plain ASCII, and so valid UTF-8 that decodes one character a byte.
    static bool isAscii(QByteArrayView bytes);

private:
    std::nullopt_t fail(const QString &reason);
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool byte(quint8 *out);
    bool fixed64(quint64 *out);
    bool size(quint64 *out);
    qsizetype reservation(quint64 count);
    bool bytes(QByteArrayView *out);
    bool textBytes(QString *out);
    bool checkText(QByteArrayView *out);
    bool textTag();
    bool header(quint8 wanted, quint64 *count);
    bool skipChecked(QByteArrayView *span, int depth);
    bool skipMap(int depth);

    QByteArrayView m_data;
    const MessageLimits m_limits;
    quint64 m_reservable;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace qv
