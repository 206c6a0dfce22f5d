// The message codec's decoder over arbitrary bytes: what it accepts must encode and decode back
// to the same value.

#include "fuzzinput.h"

#include <cstdlib>
#include <value/messagecodec.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<qv::Value> value =
        qv::MessageCodec::decode(qv_fuzz::inputBytes(data, size));
    if (!value)
        return 0;
    const std::optional<qv::Value> again =
        qv::MessageCodec::decode(qv::MessageCodec::encode(*value));
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}
