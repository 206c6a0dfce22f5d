// The message codec's decoder over arbitrary bytes: what it accepts must encode and decode back
// to the same value, the reader's skip() must accept the same, and the decoder of checked bytes
// must agree with it.

#include "fuzzinput.h"

#include <cstdlib>
#include <value/checkeddecoder.h>
#include <value/messagecodec.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = qv_fuzz::inputBytes(data, size);
    const std::optional<qv::Value> value = qv::MessageCodec::decode(bytes);
    // Values kept in their encoding are decoded later on skip()'s word: it must take exactly
    // what decode() takes.
    qv::MessageReader reader(bytes);
    if ((reader.skip() && reader.expectEnd()) != value.has_value())
        std::abort();
    // Values that skip() passed are decoded later without a second check, to the same value;
    // any other bytes must still be read within their bounds.
    const qv::Value checked = qv::CheckedDecoder::value(bytes);
    const qv::ValueMap checkedMap = qv::CheckedDecoder::map(bytes);
    if (!value)
        return 0;
    if (!(checked == *value) || !(checkedMap == value->toMap()))
        std::abort();
    const std::optional<qv::Value> again =
        qv::MessageCodec::decode(qv::MessageCodec::encode(*value));
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
