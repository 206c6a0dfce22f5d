#pragma once

#include "messagereader.h"
#include "value.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

/// The standard binary message codec: every Value, type-tagged and nested, round-trips exactly
/// (integers stay integers, doubles stay doubles, timestamps stay timestamps, map order is kept).
class MessageCodec
{
public:
    static QByteArray encode(const Value &value);

    /// How deep lists and maps may nest in a decoded message by default.
    static constexpr int maxDepth = MessageLimits::defaultMaxDepth;

    /// Bounds on a message that decode() refuses to go past.
    using Limits = MessageLimits;

    /// Decodes one whole message. Untrusted input is safe: truncated, oversized, nested too deep
    /// or otherwise malformed bytes give std::nullopt and, when asked, a reason in error. Time is
    /// linear in the message's size, and memory stays within a small multiple of it, so a caller
    /// that takes messages from a peer bounds both by limits.maxBytes.
    static std::optional<Value> decode(QByteArrayView bytes, QString *error = nullptr);
    static std::optional<Value> decode(QByteArrayView bytes, const Limits &limits,
                                       QString *error = nullptr);
};

} // namespace qv
