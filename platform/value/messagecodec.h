#pragma once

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

    /// Decodes one whole message. Untrusted input is safe: truncated, oversized, nested too deep
    /// or otherwise malformed bytes give std::nullopt and, when asked, a reason in error.
    static std::optional<Value> decode(const QByteArray &bytes, QString *error = nullptr);

    /// How deep lists and maps may nest in a decoded message.
    static constexpr int maxDepth = 128;
};

} // namespace qv
