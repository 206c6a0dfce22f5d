#include <gtest/gtest.h>
#include <value/value.h>

using qv::Timestamp;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

TEST(ValueMap, KeepsInsertionOrderAndReplacesInPlace)
{
    ValueMap map{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}};
    map.insert(QStringLiteral("c"), 3);
    map.insert(QStringLiteral("b"), QStringLiteral("x"));
    EXPECT_EQ(map.keys(),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(map.value(QStringLiteral("b")), Value(QStringLiteral("x")));
    EXPECT_TRUE(map.value(QStringLiteral("missing")).isNull());
    EXPECT_TRUE(map.remove(QStringLiteral("a")));
    EXPECT_FALSE(map.remove(QStringLiteral("a")));
    EXPECT_EQ(map.size(), 2);
}

TEST(Value, EqualityIsTypeStrict)
{
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(QStringLiteral("1")), Value(1));
    EXPECT_NE(Value(Timestamp(5)), Value(qint64(5)));
    EXPECT_EQ(Value(ValueList{1, QStringLiteral("a")}), Value(ValueList{1, QStringLiteral("a")}));
    // Maps with the same entries in another order differ: writers rely on key order.
    const ValueMap ab{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    const ValueMap ba{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}};
    EXPECT_NE(Value(ab), Value(ba));
}

TEST(Value, AccessorsOfAnotherTypeGiveEmptyValues)
{
    const Value text(QStringLiteral("t"));
    EXPECT_EQ(text.toInt(), 0);
    EXPECT_FALSE(text.toBool());
    EXPECT_TRUE(text.toList().isEmpty());
    EXPECT_TRUE(text.toMap().isEmpty());
    EXPECT_EQ(Value(7).toDouble(), 7.0);
}

TEST(Value, DebugTextShowsTypes)
{
    const ValueMap map{{QStringLiteral("n"), 1},
                       {QStringLiteral("d"), 1.0},
                       {QStringLiteral("s"), QStringLiteral("q\"")},
                       {QStringLiteral("l"), ValueList{true, Value()}}};
    EXPECT_EQ(Value(map).toDebugString(),
              QStringLiteral("{\"n\": 1, \"d\": 1.0, \"s\": \"q\\\"\", \"l\": [true, null]}"));
}

TEST(Timestamp, SplitsNegativeInstantsByFloor)
{
    const Timestamp t(-1);
    EXPECT_EQ(t.secondsSinceEpoch(), -1);
    EXPECT_EQ(t.microsecondOfSecond(), 999'999);
    EXPECT_EQ(t.microsecondOfMillisecond(), 999);
    EXPECT_EQ(t.toUtcDateTime().toMSecsSinceEpoch(), -1);
    EXPECT_EQ(Timestamp::fromSecondsAndNanos(2, 345'678'000).microsecondsSinceEpoch(), 2'345'678);
}
