#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>
#include <value/checkeddecoder.h>
#include <value/messagecodec.h>
#include <value/messagewriter.h>

using qv::CheckedDecoder;
using qv::MessageCodec;
using qv::MessageReader;
using qv::MessageWriter;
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
        {QStringLiteral("\uFEFFkey behind a byte-order mark"), QStringLiteral("\uFEFFnote")},
        {QStringLiteral("bytes"), QByteArray("\0\1\xff", 3)},
        {QStringLiteral("time"), Timestamp(-62'135'596'800'000'001)},
        {QStringLiteral("nested"), ValueList{Value(inner), ValueList{ValueList{}}}},
    };
}

void appendSize(QByteArray &out, quint64 n)
{
    do {
        out.append(char((n & 0x7f) | (n > 0x7f ? 0x80 : 0)));
        n >>= 7;
    } while (n);
}

// maxDepth lists nested in one another, each claiming as many elements as there are bytes left,
// padded with nulls to a megabyte: reserving each claim in full would ask for gigabytes.
QByteArray nestedListsClaimingTheRest()
{
    constexpr qsizetype total = 1 << 20;
    QByteArray bytes;
    for (int level = 0; level < MessageCodec::maxDepth; ++level) {
        bytes.append('\x08');
        // Every claim is near a megabyte, so its size takes three bytes.
        appendSize(bytes, quint64(total - bytes.size() - 3));
    }
    bytes.resize(total, '\0');
    return bytes;
}

// A map of 51,688 distinct short keys with null values, 256 KB in all.
QByteArray mapOfManyKeys(bool repeatFirstKeyLast)
{
    constexpr int keys = 51'688;
    const QByteArray digits("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    QByteArray bytes("\x09");
    appendSize(bytes, keys);
    for (int i = 0; i < keys; ++i) {
        const int n = repeatFirstKeyLast && i == keys - 1 ? 0 : i;
        QByteArray key;
        key.append(digits[n % 62]).append(digits[n / 62 % 62]).append(digits[n / 3844]);
        if (n < 3'700)
            key.prepend('_');
        bytes.append(char(key.size())).append(key).append('\0');
    }
    return bytes;
}

// Runs decode in a child process whose address space is capped, so an input that makes the
// decoder ask for far more memory than it holds ends the child instead of the test run.
void decodeWithinAddressSpace(const QByteArray &bytes, rlim_t extraBytes)
{
    std::ifstream status("/proc/self/statm");
    unsigned long pages = 0;
    status >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
    QString error;
    const bool decoded = MessageCodec::decode(bytes, &error).has_value();
    std::exit(!decoded && !error.isEmpty() ? 0 : 1);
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

struct MalformedCase
{
    const char *name;
    QByteArray bytes;
};

QList<MalformedCase> malformedCases()
{
    const QByteArray good = MessageCodec::encode(sample());
    return {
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
        {"duplicate key in a nested map", QByteArray("\x08\x01\x09\x02\x01k\x00\x01k\x00", 10)},
        {"duplicate key among keys alike in length and at both ends", QByteArray("\x09\x03\x03"
                                                                                 "axb"
                                                                                 "\x00\x03"
                                                                                 "ayb"
                                                                                 "\x00\x03"
                                                                                 "axb"
                                                                                 "\x00",
                                                                                 17)},
        {"duplicate non-ASCII key", QByteArray("\x09\x02\x02\xc3\xa9\x00\x02\xc3\xa9\x00", 10)},
        {"invalid UTF-8 in a key", QByteArray("\x09\x01\x02\xc3\x28\x00", 6)},
    };
}

TEST(MessageCodec, RejectsMalformedInput)
{
    for (const MalformedCase &c : malformedCases()) {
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

// skip() vouches for the lazy decoding of values kept in their encoding, so it must refuse
// exactly what decode() refuses and span exactly the value.
TEST(MessageReader, SkipAcceptsWhatDecodeAccepts)
{
    const auto skips = [](const QByteArray &bytes) {
        MessageReader reader(bytes);
        QByteArrayView span;
        return reader.skip(&span) && reader.expectEnd() && span == bytes;
    };
    for (const MalformedCase &c : malformedCases()) {
        EXPECT_FALSE(skips(c.bytes)) << c.name;
        MessageReader reader(c.bytes);
        const bool passed = reader.skip() && reader.expectEnd();
        EXPECT_TRUE(passed || !reader.error().isEmpty()) << c.name;
    }
    const QByteArray good = MessageCodec::encode(sample());
    EXPECT_TRUE(skips(good));
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(skips(good.left(n))) << n;
    EXPECT_TRUE(skips(mapOfManyKeys(false)));
    EXPECT_FALSE(skips(mapOfManyKeys(true)));
    // Keys that differ in bytes but decode to the same text, as an initial byte-order mark
    // may, count as decode() counts them.
    const QByteArray markedKeys("\x09\x02\x04\xef\xbb\xbfk\x00\x01k\x00", 12);
    EXPECT_EQ(skips(markedKeys), MessageCodec::decode(markedKeys).has_value());
    // Well-formed values off the common path: skip() takes them all, as decode() does.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } unusual[] = {
        {"text that is not plain ASCII in a nested map",
         MessageCodec::encode(ValueList{ValueMap{{QStringLiteral("k"), "Grüße"}}})},
        {"map keys not plain ASCII",
         MessageCodec::encode(ValueMap{{QStringLiteral("größe"), 1}, {QStringLiteral("k"), 2}})},
        {"size written in more bytes than it needs", QByteArray::fromHex("0581800061")},
        {"size written in ten bytes",
         QByteArray("\x06\x80\x80\x80\x80\x80\x80\x80\x80\x80\x00", 11)},
        {"map of many keys in a list", QByteArray("\x08\x01") + mapOfManyKeys(false)},
        {"empty map, list and text", MessageCodec::encode(ValueList{ValueMap{}, ValueList{}, ""})},
        {"keys alike in length and at both ends",
         MessageCodec::encode(ValueMap{{QStringLiteral("axb"), 1}, {QStringLiteral("ayb"), 2}})},
    };
    for (const auto &c : unusual) {
        ASSERT_TRUE(MessageCodec::decode(c.bytes)) << c.name;
        EXPECT_TRUE(skips(c.bytes)) << c.name;
    }

    MessageCodec::Limits limits;
    limits.maxDepth = 2;
    MessageReader shallow(good, limits);
    EXPECT_FALSE(shallow.skip());
}

// Values checked on arrival are decoded later without a second check: what comes out must be
// what decode() gives, down to texts that share their memory and are changed afterwards.
TEST(CheckedDecoder, DecodesWhatSkipPassedAsDecodeDoes)
{
    ValueMap record;
    for (int i = 0; i < 40; ++i)
        record.insert(QStringLiteral("field %1").arg(i), QStringLiteral("text %1").arg(i));
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"every type", MessageCodec::encode(sample())},
        {"record of many short texts", MessageCodec::encode(Value(record))},
        {"long text beside short ones",
         MessageCodec::encode(ValueList{QString(3000, QLatin1Char('x')), "a", "",
                                        "a text of thirty-one characters"})},
        {"text not plain ASCII in a list", MessageCodec::encode(ValueList{"Grüße", "b"})},
        {"map of many keys", mapOfManyKeys(false)},
        {"size written in more bytes than it needs", QByteArray::fromHex("0581800061")},
        {"lone scalar", MessageCodec::encode(Value(qint64(-5)))},
    };
    for (const auto &c : cases) {
        const std::optional<Value> expected = MessageCodec::decode(c.bytes);
        ASSERT_TRUE(expected) << c.name;
        EXPECT_EQ(CheckedDecoder::value(c.bytes), *expected) << c.name;
        EXPECT_EQ(CheckedDecoder::map(c.bytes), expected->toMap()) << c.name;
    }

    // Texts of one block change alone, and outlive the rest of their map.
    QString first;
    QString second;
    {
        const ValueMap map = CheckedDecoder::map(MessageCodec::encode(Value(record)));
        first = map.value(QStringLiteral("field 0")).toString();
        second = map.value(QStringLiteral("field 1")).toString();
    }
    first.append(QStringLiteral(" and more"));
    second.prepend(QLatin1Char('>'));
    EXPECT_EQ(first, QStringLiteral("text 0 and more"));
    EXPECT_EQ(second, QStringLiteral(">text 1"));
    EXPECT_EQ(QStringView(second.utf16()), second);
}

TEST(CheckedDecoder, StaysInBoundsOfBytesSkipRefused)
{
    const QByteArray good = MessageCodec::encode(sample());
    for (qsizetype n = 0; n < good.size(); ++n) {
        CheckedDecoder::value(good.left(n));
        CheckedDecoder::map(good.left(n));
    }
    for (const MalformedCase &c : malformedCases())
        CheckedDecoder::value(c.bytes);
}

TEST(MessageWriter, SplicedValueEncodesAsTheWholeMessage)
{
    const Value inner = sample();
    MessageWriter writer;
    writer.listHeader(3);
    writer.value(Value(1));
    writer.encoded(MessageCodec::encode(inner));
    writer.mapHeader(1);
    writer.key("k");
    writer.text("v");
    EXPECT_EQ(writer.take(), MessageCodec::encode(
                                 ValueList{Value(1), inner, ValueMap{{QStringLiteral("k"), "v"}}}));
    EXPECT_EQ(writer.size(), 0);
}

// A head written after its items, in the room kept for it or beyond it, gives the message that
// writing it first gives; items long enough to outgrow the writer's room keep their bytes.
TEST(MessageWriter, HeadPrependedAfterItsItemsEncodesAsTheWholeMessage)
{
    ValueList items;
    for (int i = 0; i < 3000; ++i)
        items.append(QStringLiteral("item %1").arg(i));
    for (const qsizetype headroom : {qsizetype(0), qsizetype(2), qsizetype(64)}) {
        MessageWriter writer(headroom);
        for (const Value &item : std::as_const(items))
            writer.encoded(MessageCodec::encode(item));
        MessageWriter head;
        head.mapHeader(1);
        head.key("items");
        head.listHeader(quint64(items.size()));
        writer.prepend(head.take());
        EXPECT_EQ(writer.size(),
                  MessageCodec::encode(ValueMap{{QStringLiteral("items"), items}}).size());
        writer.prepend(MessageCodec::encode(Value(true)));
        EXPECT_EQ(writer.take(),
                  MessageCodec::encode(Value(true)) +
                      MessageCodec::encode(ValueMap{{QStringLiteral("items"), items}}))
            << "headroom " << headroom;
        EXPECT_EQ(writer.size(), 0);
    }
}

// Inputs built to cost the decoder far more than their size; the fuzz corpus holds them too.
TEST(MessageCodecDeathTest, HostileInputsCostNoMoreThanTheirSize)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A megabyte decodes to at most a few dozen megabytes of values; 512 MB is far above that
    // and far below the 4 GB that reserving every claim would take.
    EXPECT_EXIT(decodeWithinAddressSpace(nestedListsClaimingTheRest(), rlim_t(512) << 20),
                testing::ExitedWithCode(0), "")
        << "nested lists claiming the bytes left";

    const QByteArray manyKeys = mapOfManyKeys(false);
    const std::optional<Value> map = MessageCodec::decode(manyKeys);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->toMap().size(), 51'688);
    EXPECT_EQ(map->toMap().begin()->first, QStringLiteral("_000"));
    EXPECT_EQ((map->toMap().end() - 1)->first, QStringLiteral("fRD"));
    EXPECT_EQ(MessageCodec::encode(*map), manyKeys);

    QString error;
    EXPECT_FALSE(MessageCodec::decode(mapOfManyKeys(true), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("duplicate map key \"_000\""))) << qPrintable(error);
}

TEST(MessageCodec, LimitsBoundSizeAndDepth)
{
    const QByteArray bytes = MessageCodec::encode(sample());
    MessageCodec::Limits limits;
    limits.maxBytes = bytes.size();
    EXPECT_TRUE(MessageCodec::decode(bytes, limits));
    limits.maxBytes = bytes.size() - 1;
    QString error;
    EXPECT_FALSE(MessageCodec::decode(bytes, limits, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("exceeds the limit"))) << qPrintable(error);

    // sample() nests three deep: a list in the map, a map in that list, a list in that map.
    limits = MessageCodec::Limits();
    limits.maxDepth = 3;
    EXPECT_TRUE(MessageCodec::decode(bytes, limits));
    limits.maxDepth = 2;
    EXPECT_FALSE(MessageCodec::decode(bytes, limits));
}
