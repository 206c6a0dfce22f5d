/*
 * Checks the JSON mapping of six record kinds under a fixed Berlin local zone. Each kind's toJson
 * output keeps a set key order and reads back equal through fromJson. Times are written as
 * local-time text, while native timestamps are read as well. Missing or null optional keys fall
 * back to empty values. Malformed input throws RecordError with a message naming the key, the kind
 * and the type found. Sample builders give one filled record per kind, and the Records fixture
 * sets the zone for every test.
 */
#include "localzone.h"

#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_schema/quorvel.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <db_schema/recorderror.h>
#include <functional>
#include <gtest/gtest.h>

using qv::Timestamp;
using qv::Value;
using qv::ValueList;
using qv::ValueMap;

namespace {

// 2024-07-01T12:00:00 in Berlin summer time, with and without microseconds.
constexpr Timestamp noon(1'719'828'000'000'000);
// The same instant plus 123456 microseconds. Writers give it six fraction digits, while noon gets
// three.
constexpr Timestamp noonWithMicros(1'719'828'000'123'456);
// The text of noon in the fixture zone; a whole number of milliseconds is written with three
// fraction digits.
const QString noonText = QStringLiteral("2024-07-01T12:00:00.000");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// company and telephone hold the none marker, which the writer test shows is stored as the text
// "-".
QVUser sampleUser()
{
    return {s("u1"),
            noon,
            noonWithMicros,
            s("Ada"),
            s("Byron"),
            s("UK"),
            s("ada@example.org"),
            QString(noneMarker),
            QString(noneMarker),
            s("cus_1"),
            s("price_1"),
            s("sub_1"),
            3,
            false,
            s("de")};
}

// lastVersion holds the none marker as text. The failure cases show that lastVersion may not be
// null, unlike lockOwner.
QVCase sampleCase()
{
    return {s("c1"),
            QString(noneMarker),
            s("Lease contract"),
            {s("Lease"), s("contract")},
            noon,
            noonWithMicros,
            true,
            true,
            s("Ada Byron"),
            {s("u1"), s("u2")}};
}

QVVersion sampleVersion()
{
    return {s("v1"),        s("c1"),          noonWithMicros,
            s("Ada Byron"), s("first draft"), {s("Ada"), s("Byron")},
            true,           {s("u1")}};
}

// reference holds the none marker, which reads back unchanged, and origin repeats the document's
// own id.
QVVersionDocument sampleDocument()
{
    return {s("d1"),
            s("c1"),
            s("v1"),
            s("report.final"),
            s("pdf"),
            QString(noneMarker),
            noon,
            noonWithMicros,
            1234,
            s("d1"),
            ChangeStatus::modified,
            ChangeStatus::added};
}

QVVersionUser sampleVersionUser()
{
    return {s("vu1"),
            s("u2"),
            s("c1"),
            s("v1"),
            false,
            noonWithMicros,
            true,
            ChangeStatus::removed,
            ChangeStatus::unchanged};
}

// version is a whole number and deadline a time; the failure cases reject 17.0 as a double.
Quorvel sampleRelease()
{
    return {17, noon, s("https://example.org/m"), s("https://example.org/w"), s("fixes"), true};
}

// The zone is set when the fixture is built and restored when it is destroyed, so every local-time
// text in these tests is read and written against the Berlin rule.
class Records : public ::testing::Test
{
protected:
    LocalZone m_zone{berlinRule};
};

// Each kind's writer output read back by its reader, and the writer's key order.
TEST_F(Records, RoundTripInWriterKeyOrder)
{
    // Hides each record type behind functions so that one loop can cover all six kinds.
    struct Kind
    {
        const char *name;
        std::function<ValueMap()> write;
        std::function<bool(const ValueMap &)> readsBackEqual;
        QStringList keys;
    };
    // Both lambdas capture the record by value. Record is its deduced type, used to call the
    // matching static fromJson and compare the result with ==.
    const auto kind = [](const char *name, auto record, QStringList keys) {
        using Record = decltype(record);
        return Kind{name, [record] { return record.toJson(); },
                    [record](const ValueMap &map) { return Record::fromJson(map) == record; },
                    keys};
    };
    const Kind kinds[] = {
        kind("QVUser", sampleUser(),
             {s("userId"), s("created"), s("lastLogin"), s("firstName"), s("lastName"),
              s("country"), s("email"), s("company"), s("telephone"), s("stripeId"),
              s("subscriptionId"), s("productId"), s("paymentStatus"), s("guest"), s("language")}),
        kind("QVCase", sampleCase(),
             {s("caseId"), s("lastVersion"), s("name"), s("keywords"), s("created"), s("updated"),
              s("open"), s("locked"), s("participants"), s("lockOwner")}),
        kind("QVVersion", sampleVersion(),
             {s("versionId"), s("caseId"), s("published"), s("name"), s("note"), s("keywords"),
              s("draft"), s("participants")}),
        kind("QVVersionDocument", sampleDocument(),
             {s("versionDocumentId"), s("caseId"), s("versionId"), s("name"), s("extension"),
              s("reference"), s("created"), s("lastUpdated"), s("size"), s("origin"), s("status"),
              s("orgStatus")}),
        kind("QVVersionUser", sampleVersionUser(),
             {s("_id"), s("userId"), s("caseId"), s("versionId"), s("sender"), s("received"),
              s("read"), s("status"), s("orgStatus")}),
        kind("Quorvel", sampleRelease(),
             {s("version"), s("deadline"), s("macos"), s("windows"), s("releasenote"),
              s("mustupdate")}),
    };
    for (const Kind &k : kinds) {
        const ValueMap map = k.write();
        // The keys are compared as an ordered list, so the writer must insert them in exactly this
        // order, not just this set.
        EXPECT_EQ(map.keys(), k.keys) << k.name;
        EXPECT_TRUE(k.readsBackEqual(map)) << k.name;
    }
}

TEST_F(Records, WriterStoresTypedValuesAndLocalTimeTexts)
{
    // Whole-millisecond times get three fraction digits and others six. Integers and booleans stay
    // typed values, and the none marker is written as "-".
    const ValueMap user = sampleUser().toJson();
    EXPECT_EQ(user.value(s("created")), Value(noonText));
    EXPECT_EQ(user.value(s("lastLogin")), Value(s("2024-07-01T12:00:00.123456")));
    EXPECT_EQ(user.value(s("paymentStatus")), Value(qint64(3)));
    EXPECT_EQ(user.value(s("guest")), Value(false));
    EXPECT_EQ(user.value(s("company")), Value(s("-")));
    EXPECT_EQ(sampleCase().toJson().value(s("keywords")),
              Value(ValueList{s("Lease"), s("contract")}));

    // A carried-over document keeps its own lastUpdated beside a new created time.
    const ValueMap document = sampleDocument().toJson();
    EXPECT_EQ(document.value(s("created")), Value(noonText));
    EXPECT_EQ(document.value(s("lastUpdated")), Value(s("2024-07-01T12:00:00.123456")));
}

TEST_F(Records, ReadsTextAndNativeTimesSideBySide)
{
    ValueMap stored = sampleCase().toJson();
    // Only updated is replaced by a native Timestamp, while created stays text, so a single
    // document mixes both forms.
    stored.insert(s("updated"), Timestamp(noonWithMicros));
    const QVCase record = QVCase::fromJson(stored);
    EXPECT_EQ(record.created, noon);
    EXPECT_EQ(record.updated, noonWithMicros);
    // QTime keeps only milliseconds, so the 123456 microseconds show as 123.
    EXPECT_EQ(record.updated.toLocalDateTime().time(), QTime(12, 0, 0, 123));
}

TEST_F(Records, DefaultsForMissingOrNullKeys)
{
    ValueMap missing = sampleCase().toJson();
    missing.remove(s("keywords"));
    missing.remove(s("participants"));
    missing.remove(s("lockOwner"));
    ValueMap nulls = sampleCase().toJson();
    nulls.insert(s("keywords"), Value());
    nulls.insert(s("participants"), Value());
    nulls.insert(s("lockOwner"), Value());
    // A missing key and a null value give the same result: empty lists and a null QString for
    // lockOwner.
    for (const ValueMap &stored : {missing, nulls}) {
        const QVCase record = QVCase::fromJson(stored);
        EXPECT_TRUE(record.keywords.isEmpty());
        EXPECT_TRUE(record.participants.isEmpty());
        EXPECT_EQ(record.lockOwner, QString());
    }

    ValueMap version = sampleVersion().toJson();
    version.remove(s("keywords"));
    version.insert(s("participants"), Value());
    const QVVersion readVersion = QVVersion::fromJson(version);
    EXPECT_TRUE(readVersion.keywords.isEmpty());
    EXPECT_TRUE(readVersion.participants.isEmpty());

    ValueMap document = sampleDocument().toJson();
    // The stored "-" reads back as "-", so the reader does not turn the none marker into an empty
    // value. Only a missing reference gives an empty string.
    EXPECT_EQ(QVVersionDocument::fromJson(document).reference, s("-"));
    document.remove(s("reference"));
    EXPECT_EQ(QVVersionDocument::fromJson(document).reference, QString());
}

// remove separates a missing key from one stored as a null Value; the messages differ as "found no
// value" versus "found null".
struct FailureCase
{
    const char *kind;
    const char *key;
    Value stored; // a null Value with remove set means the key is left out
    bool remove;
    const char *message;
};

TEST_F(Records, ReadFailsOnMalformedDocuments)
{
    // readers, samples and kinds are parallel arrays, so one index selects the reader, the sample
    // and the kind name that go together.
    const std::function<void(const ValueMap &)> readers[] = {
        [](const ValueMap &m) { QVUser::fromJson(m); },
        [](const ValueMap &m) { QVCase::fromJson(m); },
        [](const ValueMap &m) { QVVersion::fromJson(m); },
        [](const ValueMap &m) { QVVersionDocument::fromJson(m); },
        [](const ValueMap &m) { QVVersionUser::fromJson(m); },
        [](const ValueMap &m) { Quorvel::fromJson(m); },
    };
    const ValueMap samples[] = {sampleUser().toJson(),        sampleCase().toJson(),
                                sampleVersion().toJson(),     sampleDocument().toJson(),
                                sampleVersionUser().toJson(), sampleRelease().toJson()};
    const char *const kinds[] = {"QVUser",        "QVCase", "QVVersion", "QVVersionDocument",
                                 "QVVersionUser", "Quorvel"};

    // Integral doubles such as 1.0 and 17.0 still fail where a whole number is expected. A time
    // given as an integer fails, as does text that is not a date or is an impossible one such as
    // February 30. List errors name the zero-based position of the bad item.
    const FailureCase cases[] = {
        {"QVUser", "language", Value(), true, "expected text, found no value"},
        {"QVUser", "language", Value(), false, "expected text, found null"},
        {"QVUser", "userId", Value(7), false, "expected text, found integer"},
        {"QVUser", "paymentStatus", Value(1.0), false, "expected whole number, found double"},
        {"QVUser", "guest", Value(s("false")), false, "expected truth value, found text"},
        {"QVUser", "created", Value(qint64(1'719'828'000)), false, "expected time, found integer"},
        {"QVUser", "lastLogin", Value(s("last week")), false,
         "expected time, found text \"last week\" that is not an ISO-8601 date-time"},
        {"QVCase", "lastVersion", Value(), false, "expected text, found null"},
        {"QVCase", "keywords", Value(ValueList{s("a"), 5}), false,
         "expected list of texts, found integer at position 1"},
        {"QVCase", "participants", Value(s("u1")), false, "expected list of texts, found text"},
        {"QVCase", "lockOwner", Value(false), false, "expected text, found truth value"},
        {"QVCase", "updated", Value(), true, "expected time, found no value"},
        {"QVVersion", "draft", Value(), true, "expected truth value, found no value"},
        {"QVVersion", "participants", Value(ValueList{Value()}), false,
         "expected list of texts, found null at position 0"},
        {"QVVersion", "published", Value(), false, "expected time, found null"},
        {"QVVersionDocument", "size", Value(), true, "expected whole number, found no value"},
        {"QVVersionDocument", "reference", Value(0), false, "expected text, found integer"},
        {"QVVersionDocument", "lastUpdated", Value(s("2024-02-30T00:00:00.000")), false,
         "expected time, found text \"2024-02-30T00:00:00.000\" that is not an ISO-8601 "
         "date-time"},
        {"QVVersionUser", "read", Value(), true, "expected truth value, found no value"},
        {"QVVersionUser", "_id", Value(), false, "expected text, found null"},
        {"QVVersionUser", "orgStatus", Value(s("4")), false, "expected whole number, found text"},
        {"Quorvel", "version", Value(17.0), false, "expected whole number, found double"},
        {"Quorvel", "mustupdate", Value(), true, "expected truth value, found no value"},
    };
    for (const FailureCase &c : cases) {
        // The iterator difference gives the shared index of the case's kind within the three
        // parallel arrays.
        const auto index = std::find_if(std::begin(kinds), std::end(kinds),
                                        [&c](const char *k) { return qstrcmp(k, c.kind) == 0; }) -
                           std::begin(kinds);
        ValueMap stored = samples[index];
        // Removing the key tests a missing value; otherwise insert replaces the sample's value
        // with the malformed one.
        if (c.remove)
            stored.remove(s(c.key));
        else
            stored.insert(s(c.key), c.stored);
        // A reader that returns without throwing fails the case. The message is checked against
        // one template, filled with the key, the kind and the reason.
        try {
            readers[index](stored);
            ADD_FAILURE() << c.kind << " read without " << c.key;
        } catch (const RecordError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Missing or invalid value for key \"%1\" "
                                                      "in %2: %3")
                                           .arg(s(c.key), s(c.kind), s(c.message)));
        }
    }
}

} // namespace
