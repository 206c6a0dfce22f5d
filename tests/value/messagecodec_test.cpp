#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <value/messagecodec.h>

using qv::MessageCodec;
using qv::Timestamp;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

namespace {

Value sample()
{
    ValueMap inner{{QStringLiteral("z"), 1}, {QStringLiteral("a"), ValueList{}}};
    return ValueMap{
        {QStringLiteral("null"), Value()},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("whole double"), 2.0},
        {QStringLiteral("nan"), std::nan("")},
        {QStringLiteral("text"), QStringLiteral("Grüße, 世界 \U0001F600")},
        {QStringLiteral("empty text"), QString()},
        {QStringLiteral("bytes"), QByteArray("\0\1\xff", 3)},
        {QStringLiteral("time"), Timestamp(-62'135'596'800'000'001)},
        {QStringLiteral("nested"), ValueList{Value(inner), ValueList{ValueList{}}}},
    };
}

} // namespace

TEST(MessageCodec, RoundTripsEveryTypeExactly)
{
    const Value original = sample();
    const std::optional<Value> decoded = MessageCodec::decode(MessageCodec::encode(original));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, original) << qPrintable(decoded->toDebugString());
    EXPECT_TRUE(decoded->toMap().value(QStringLiteral("whole double")).isDouble());
    EXPECT_TRUE(decoded->toMap().value(QStringLiteral("max")).isInt());
    EXPECT_EQ(decoded->toMap().keys(), original.toMap().keys());
}

TEST(MessageCodec, RejectsMalformedInput)
{
    const QByteArray good = MessageCodec::encode(sample());
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"unknown tag", QByteArray("\x42", 1)},
        {"truncated integer", QByteArray("\x03\x01\x02", 3)},
        {"string longer than message", QByteArray("\x05\x7f"
                                                  "abc",
                                                  5)},
        {"list count beyond message", QByteArray("\x08\xff\xff\xff\xff\x0f", 6)},
        {"size overflowing 64 bits",
         QByteArray("\x06\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 11)},
        {"invalid UTF-8", QByteArray("\x05\x02\xc3\x28", 4)},
        {"duplicate map key", QByteArray("\x09\x02\x01k\x00\x01k\x00", 8)},
        {"trailing bytes", QByteArray("\x00\x00", 2)},
        {"truncated message", good.left(good.size() - 1)},
        {"nesting too deep", QByteArray("\x08\x01").repeated(MessageCodec::maxDepth + 2) + '\0'},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(MessageCodec::decode(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(MessageCodec, DecodesEveryPrefixWithoutCrashing)
{
    const QByteArray good = MessageCodec::encode(sample());
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(MessageCodec::decode(good.left(n))) << n;
}
