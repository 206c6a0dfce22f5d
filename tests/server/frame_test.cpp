#include <backend/wire/frame.h>
#include <gtest/gtest.h>
#include <value/messagecodec.h>
#include <value/messagewriter.h>

using namespace Qt::StringLiterals;
using qv::Value;
using qv::ValueMap;
using qv::backend::Frame;

TEST(Frame, EveryTypeRoundTrips)
{
    const ValueMap arguments{{u"path"_s, u"cases/c1"_s}, {u"bytes"_s, QByteArray("\0\1", 2)}};
    const Frame frames[] = {
        Frame::call(1, u"quorvel/database"_s, u"get"_s, arguments),
        Frame::listen(2, u"quorvel/database"_s, u"query"_s, arguments),
        Frame::cancel(2),
        Frame::reply(1, arguments),
        Frame::event(2, Value(qint64(7))),
        Frame::end(2),
        Frame::error(0, u"invalid-argument"_s, u"bad"_s),
    };
    for (const Frame &frame : frames) {
        QString error;
        const QByteArray bytes = frame.encode();
        const auto decoded = Frame::decode(bytes, &error);
        ASSERT_TRUE(decoded) << error.toStdString();
        EXPECT_EQ(*decoded, frame);

        // Read with the value left encoded: the same frame, its value viewed in the bytes.
        QByteArrayView encoded;
        auto head = Frame::decode(bytes, &encoded, &error);
        ASSERT_TRUE(head) << error.toStdString();
        EXPECT_EQ(qv::MessageCodec::decode(encoded), std::optional(frame.value));
        EXPECT_TRUE(head->value.isNull());
        head->value = frame.value;
        EXPECT_EQ(*head, frame);
    }
}

TEST(Frame, AReplyWrittenAroundAnEncodedValueIsTheSameBytes)
{
    const Value value = ValueMap{{u"docs"_s, qv::ValueList{ValueMap{{u"id"_s, u"c1"_s}}}}};
    for (const qint64 id : {qint64(1), qint64(1) << 40}) {
        qv::MessageWriter withRoom(Frame::replyHeadroom);
        withRoom.value(value);
        qv::MessageWriter without;
        without.value(value);
        EXPECT_EQ(Frame::encodeReply(id, std::move(withRoom)), Frame::reply(id, value).encode());
        EXPECT_EQ(Frame::encodeReply(id, std::move(without)), Frame::reply(id, value).encode());
    }
}

namespace {

QByteArray repeatedKey()
{
    qv::MessageWriter writer;
    writer.mapHeader(3);
    writer.key("type");
    writer.text("reply");
    writer.key("id");
    writer.value(Value(1));
    writer.key("id");
    writer.value(Value(2));
    return writer.take();
}

} // namespace

TEST(Frame, MalformedFramesAreRefusedWithAReason)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not the codec", QByteArray("\xff\xff\xff\xff", 4)},
        {"not a map", qv::MessageCodec::encode(Value(u"call"_s))},
        {"no type", qv::MessageCodec::encode(ValueMap{{u"id"_s, 1}})},
        {"unknown type", qv::MessageCodec::encode(ValueMap{{u"type"_s, u"shout"_s}, {u"id"_s, 1}})},
        {"negative id",
         qv::MessageCodec::encode(ValueMap{{u"type"_s, u"cancel"_s}, {u"id"_s, -1}})},
        {"text id",
         qv::MessageCodec::encode(ValueMap{{u"type"_s, u"cancel"_s}, {u"id"_s, u"1"_s}})},
        {"call without channel",
         qv::MessageCodec::encode(
             ValueMap{{u"type"_s, u"call"_s}, {u"id"_s, 1}, {u"method"_s, u"get"_s}})},
        {"error without code", qv::MessageCodec::encode(ValueMap{
                                   {u"type"_s, u"error"_s}, {u"id"_s, 1}, {u"message"_s, u"m"_s}})},
        {"oversized", QByteArray(Frame::maxSize + 1, '\0')},
        {"a repeated key", repeatedKey()},
        {"a truncated value", Frame::reply(1, u"text"_s).encode().chopped(1)},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(Frame::decode(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        QByteArrayView encoded;
        QString encodedError;
        EXPECT_FALSE(Frame::decode(c.bytes, &encoded, &encodedError)) << c.name;
        EXPECT_FALSE(encodedError.isEmpty()) << c.name;
    }
}
