#pragma once

#include "value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>

namespace qv {

/// Writes one message of the standard codec piece by piece, for senders that hold parts of it
/// already encoded: a value read as stored goes in as it is, without being decoded first.
///
/// The writer checks nothing: a list or map header promises exactly that many items (a map's
/// items being key and value each) and spliced bytes must be one whole encoded value.
class MessageWriter
{
public:
    MessageWriter() = default;
    /// A writer that keeps headroom bytes free before what it writes, for leading bytes known
    /// only afterwards (a count of what follows), which prepend() then puts there without
    /// moving the rest.
    explicit MessageWriter(qsizetype headroom)
        : m_out(headroom, '\0')
        , m_front(headroom)
    {}

    void reserve(qsizetype bytes) { m_out.reserve(m_front + bytes); }
    qsizetype size() const { return m_out.size() - m_front; }

    void value(const Value &value);
    /// Text given in UTF-8.
    void text(QByteArrayView utf8);
    void listHeader(quint64 count);
    void mapHeader(quint64 count);
    /// A map's key, in UTF-8; its value follows.
    void key(QByteArrayView utf8) { blob(utf8); }
    /// One value already in this encoding.
    void encoded(QByteArrayView bytes)
    {
        makeRoom(bytes.size());
        m_out.append(bytes);
    }

    /// Puts bytes, whole encoded pieces, before everything written so far.
    void prepend(QByteArrayView bytes);

    /// The message written so far, valid until the next write.
    QByteArrayView written() const { return QByteArrayView(m_out).sliced(m_front); }
    /// The message written so far; the writer is empty afterwards.
    QByteArray take();

private:
    void tag(quint8 t) { m_out.append(char(t)); }
    void size(quint64 n);
    void fixed64(quint64 v);
    void blob(QByteArrayView bytes)
    {
        size(quint64(bytes.size()));
        makeRoom(bytes.size());
        m_out.append(bytes);
    }
    // Doubles the capacity when it runs out: a long result is written in many small appends,
    // and QByteArray's own growth in them showed as a large share of its writing time.
    void makeRoom(qsizetype bytes)
    {
        if (m_out.capacity() - m_out.size() < bytes)
            m_out.reserve(std::max(2 * m_out.capacity(), m_out.size() + bytes + 64));
    }

    QByteArray m_out;
    // Bytes at the front of m_out that are not part of the message (yet).
    qsizetype m_front = 0;
};

} // namespace qv
