#include "messagecodec.h"

#include "messagewriter.h"

namespace qv {

QByteArray MessageCodec::encode(const Value &value)
{
    MessageWriter writer;
    writer.value(value);
    return writer.take();
}

std::optional<Value> MessageCodec::decode(QByteArrayView bytes, QString *error)
{
    return decode(bytes, Limits(), error);
}

std::optional<Value> MessageCodec::decode(QByteArrayView bytes, const Limits &limits,
                                          QString *error)
{
    MessageReader reader(bytes, limits);
    std::optional<Value> result;
    if (reader.checkSize()) {
        result = reader.value();
        if (result && !reader.expectEnd())
            result.reset();
    }
    if (!result && error)
        *error = reader.error();
    return result;
}

} // namespace qv
