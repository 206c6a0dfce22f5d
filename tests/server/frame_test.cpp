#include <backend/wire/frame.h>
#include <gtest/gtest.h>
#include <value/messagecodec.h>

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
        const auto decoded = Frame::decode(frame.encode(), &error);
        ASSERT_TRUE(decoded) << error.toStdString();
        EXPECT_EQ(*decoded, frame);
    }
}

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
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(Frame::decode(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}
