#pragma once

#include "value.h"

#include <QByteArray>
#include <QString>
#include <limits>
#include <optional>

namespace qv {

/// The standard binary message codec: every Value, type-tagged and nested, round-trips exactly
/// (integers stay integers, doubles stay doubles, timestamps stay timestamps, map order is kept).
class MessageCodec
{
public:
    static QByteArray encode(const Value &value);

    /// How deep lists and maps may nest in a decoded message by default.
    static constexpr int maxDepth = 128;

    /// Bounds on a message that decode() refuses to go past.
    struct Limits
    {
        /// Longer messages are refused before any byte is read.
        qsizetype maxBytes = std::numeric_limits<qsizetype>::max();
        /// Lists and maps nested deeper are refused.
        int maxDepth = MessageCodec::maxDepth;
    };

    /// Decodes one whole message. Untrusted input is safe: truncated, oversized, nested too deep
    /// or otherwise malformed bytes give std::nullopt and, when asked, a reason in error. Time is
    /// linear in the message's size, and memory stays within a small multiple of it, so a caller
    /// that takes messages from a peer bounds both by limits.maxBytes.
    static std::optional<Value> decode(const QByteArray &bytes, QString *error = nullptr);
    static std::optional<Value> decode(const QByteArray &bytes, const Limits &limits,
                                       QString *error = nullptr);
};

} // namespace qv
