/*
 * Tests single-record and case services against the embedded store. The services cover lookups,
 * user updates, reading the global release record, and creating, updating, unlocking, re-owning,
 * deleting and listing cases. Failures are provoked by removing records, by failNext on a store
 * operation and path, or by storing malformed data. Each test checks both the result and the crash
 * reporter's records.
 */
#include "services_fixture.h"

#include <QDir>
#include <QFile>
#include <client/core/backenderror.h>
#include <db_schema/recordtime.h>
#include <engine/methodchannel.h>

using qv::Value;
using qv::ValueMap;
using qv::backend::Operation;

namespace {

// A value that is not a list gives an empty list.
QStringList strings(const Value &value)
{
    QStringList result;
    for (const Value &item : value.toList())
        result.append(item.toString());
    return result;
}

// Empty parts are skipped, so "" gives an empty list and "A,,B" gives A and B.
QStringList split(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(ServicesTest, SingleDocumentsUsersAndTheReleaseRecord)
{
    // A missing id still gives a result, one that reports it does not exist. An empty result is
    // kept for a failed read, as the failure test shows.
    const auto missing =
        await(services().findOneById(QStringLiteral("users"), QStringLiteral("x")));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->exists());

    QVUser user = putUser(QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("King"));
    const QString storedCreated =
        stored(QStringLiteral("users/u1")).value(QStringLiteral("created")).toString();
    // The email and created values set here must not be written: after the update the email keeps
    // its stored value and created keeps its stored text. Only firstName, paymentStatus and
    // lastLogin change.
    user.email = QStringLiteral("other@example.test");
    user.userId = QStringLiteral("u1");
    user.created = startTime().addMicroseconds(999'000'000);
    user.firstName = QStringLiteral("Augusta");
    user.paymentStatus = 3;
    user.lastLogin = startTime().addMicroseconds(5'000'000);
    EXPECT_TRUE(await(services().updateUser(user)));
    const ValueMap after = stored(QStringLiteral("users/u1"));
    EXPECT_EQ(after.value(QStringLiteral("firstName")).toString(), QStringLiteral("Augusta"));
    EXPECT_EQ(after.value(QStringLiteral("email")).toString(), QStringLiteral("u1@example.test"));
    EXPECT_EQ(after.value(QStringLiteral("created")).toString(), storedCreated);
    EXPECT_EQ(after.value(QStringLiteral("paymentStatus")).toInt(), 3);
    // lastLogin is stored as a timestamp, unlike created, which is stored as text.
    ASSERT_TRUE(after.value(QStringLiteral("lastLogin")).isTimestamp());
    EXPECT_EQ(after.value(QStringLiteral("lastLogin")).toTimestamp(), user.lastLogin);

    // Letter case counts in the address.
    EXPECT_TRUE(await(services().findUserByEmail(QStringLiteral("u1@example.test"))).has_value());
    EXPECT_FALSE(await(services().findUserByEmail(QStringLiteral("U1@example.test"))).has_value());

    // With no release record the result is empty and nothing is reported.
    EXPECT_FALSE(await(services().readGlobalTable()).has_value());
    EXPECT_TRUE(reportLines().isEmpty());

    ValueMap release;
    release.insert(QStringLiteral("version"), QStringLiteral("12"));
    put(QStringLiteral("quorvel/r1"), release);
    // Once this record exists, the read still yields nothing but now counts as a failure, logged
    // once with the method named at the end.
    EXPECT_FALSE(await(services().readGlobalTable()).has_value());
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("quorvelGlobal read failed with Error: ")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(", at DBServices::readGlobalTable")));
}

TEST_F(ServicesTest, FailureReportsOfSingleDocumentOperations)
{
    QVUser gone = putUser(QStringLiteral("u9"), QStringLiteral("A"), QStringLiteral("B"));
    // Deleting the stored record makes the update fail with not-found.
    store().remove(QStringLiteral("users/u9"));
    EXPECT_FALSE(await(services().updateUser(gone)));
    QStringList transcript = reportTranscript();
    ASSERT_EQ(transcript.size(), 2);
    EXPECT_EQ(transcript[0], QStringLiteral("setUserIdentifier(u9)"));
    EXPECT_TRUE(transcript[1].startsWith(
        QStringLiteral("log(updateUser failed with Error: [database/not-found] ")));

    clearReports();
    // This arms a single failure of the next Get on cases/c1. The Query failure below is armed the
    // same way, on the users collection.
    store().failNext(Operation::Get, QStringLiteral("cases/c1"), QStringLiteral("unavailable"),
                     QStringLiteral("offline"));
    EXPECT_FALSE(
        await(services().findOneById(QStringLiteral("cases"), QStringLiteral("c1"))).has_value());
    store().failNext(Operation::Query, QStringLiteral("users"), QStringLiteral("unavailable"),
                     QStringLiteral("offline"));
    EXPECT_FALSE(await(services().findUserByEmail(QStringLiteral("a@b.c"))).has_value());
    // Each failure sends its custom keys first, then one log that ends with the failing method's
    // name.
    const QStringList expected = {
        QStringLiteral("setCustomKey(Collection|cases)"),
        QStringLiteral("setCustomKey(documentId|c1)"),
        QStringLiteral("log(findOneById failed with Error: [database/unavailable] offline, "
                       "at DBServices::findOneById)"),
        QStringLiteral("setCustomKey(User email|a@b.c)"),
        QStringLiteral("log(findUserByEmail failed with Error: [database/unavailable] offline, "
                       "at DBServices::findUserByEmail)"),
    };
    EXPECT_EQ(reportTranscript(), expected);
}

TEST_F(ServicesTest, NewCaseStoresKeywordsTimesAndOwner)
{
    const auto created =
        await(services().newCase(QStringLiteral("Tax  return"), QStringList{QStringLiteral("u1")}));
    ASSERT_TRUE(created.has_value());
    const ValueMap document = stored(QStringLiteral("cases/") + created->caseId);
    EXPECT_EQ(strings(document.value(QStringLiteral("keywords"))),
              (QStringList{QStringLiteral("Tax"), QString(), QStringLiteral("return")}));
    EXPECT_EQ(strings(document.value(QStringLiteral("participants"))),
              QStringList{QStringLiteral("u1")});
    EXPECT_EQ(document.value(QStringLiteral("caseId")).toString(), created->caseId);
    EXPECT_EQ(document.value(QStringLiteral("lastVersion")).toString(), QStringLiteral("-"));
    EXPECT_EQ(document.value(QStringLiteral("lockOwner")).toString(), QStringLiteral("-"));
    EXPECT_TRUE(document.value(QStringLiteral("open")).toBool());
    EXPECT_FALSE(document.value(QStringLiteral("locked")).toBool());
    // Two readings of the clock, stored as texts.
    EXPECT_EQ(document.value(QStringLiteral("created")).toString(),
              RecordTime::toText(startTime()));
    EXPECT_EQ(document.value(QStringLiteral("updated")).toString(),
              RecordTime::toText(startTime().addMicroseconds(1000)));
    // The generated case id is 20 characters long.
    EXPECT_EQ(created->caseId.size(), 20);

    store().failNext(Operation::Set, {}, QStringLiteral("permission-denied"), QStringLiteral("no"));
    // With the next Set failing, newCase gives an empty result and reports the owner as user
    // identifier, then the error.
    EXPECT_FALSE(await(services().newCase(QStringLiteral("x"), {QStringLiteral("u7")})));
    EXPECT_EQ(reportTranscript(), (QStringList{QStringLiteral("setUserIdentifier(u7)"),
                                               QStringLiteral("log(newCase failed with Error: "
                                                              "[database/permission-denied] no, "
                                                              "at DBServices::newCase)")}));
}

TEST_F(ServicesTest, UpdateAndUnlockCaseWriteOnlyTheirKeys)
{
    QVCase qvCase = putCase(QStringLiteral("c1"), {QStringLiteral("u1")}, true,
                            {QStringLiteral("Old"), QStringLiteral("name")});
    ValueMap lock;
    lock.insert(QStringLiteral("locked"), true);
    lock.insert(QStringLiteral("lockOwner"), QStringLiteral("Ada King"));
    // The lock fields are written straight into the store, so the service calls below are the only
    // thing that changes them.
    store().update(QStringLiteral("cases/c1"), lock);

    qvCase.name = QStringLiteral("New title");
    qvCase.open = false;
    // The keyword change is expected to be ignored: the stored keywords stay Old and name.
    qvCase.keywords = {QStringLiteral("ignored")};
    await(services().updateCase(qvCase));
    await(services().unlockCase(QStringLiteral("c1")));
    const ValueMap document = stored(QStringLiteral("cases/c1"));
    EXPECT_EQ(document.value(QStringLiteral("name")).toString(), QStringLiteral("New title"));
    EXPECT_FALSE(document.value(QStringLiteral("open")).toBool());
    EXPECT_EQ(strings(document.value(QStringLiteral("keywords"))),
              (QStringList{QStringLiteral("Old"), QStringLiteral("name")}));
    EXPECT_FALSE(document.value(QStringLiteral("locked")).toBool());
    // Unlocking clears locked but leaves lockOwner as it was.
    EXPECT_EQ(document.value(QStringLiteral("lockOwner")).toString(), QStringLiteral("Ada King"));

    // unlockCase has no handler: its failure reaches the caller and nothing is reported.
    EXPECT_THROW(await(services().unlockCase(QStringLiteral("missing"))), qv::client::BackendError);
    qvCase.caseId = QStringLiteral("missing");
    await(services().updateCase(qvCase));
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("updateCaseName failed with Error: ")));
    // The failed update reports the case id first, then the log checked above.
    EXPECT_EQ(reportTranscript().first(), QStringLiteral("setCustomKey(caseId|missing)"));
}

TEST_F(ServicesTest, ChangeOwnershipRearrangesParticipants)
{
    const struct
    {
        const char *participants;
        const char *newOwner;
        const char *expected;
    } cases[] = {
        {"A,B,C", "C", "C,B,A"},
        {"A,B,C", "D", "D,B,C,A"},
        {"A,C,B,C", "C", "C,C,B,A"},
        {"A", "B", "B,A"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString id = QStringLiteral("case%1").arg(++n);
        const QVCase qvCase = putCase(id, split(c.participants));
        QVUser newOwner;
        newOwner.userId = QString::fromUtf8(c.newOwner);
        await(services().changeOwnership(qvCase, newOwner));
        EXPECT_EQ(
            strings(stored(QStringLiteral("cases/") + id).value(QStringLiteral("participants"))),
            split(c.expected))
            << c.participants << " to " << c.newOwner;
    }
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(ServicesTest, ChangeOwnershipHandsTheOldOwnersVersionRecordsOver)
{
    const QVCase qvCase = putCase(QStringLiteral("c1"), {QStringLiteral("A"), QStringLiteral("B")});
    // v1: old owner only; v2: both owners already; v3: old owner absent.
    putVersion(QStringLiteral("v1"), QStringLiteral("c1"), false,
               {QStringLiteral("A"), QStringLiteral("B")});
    putVersion(QStringLiteral("v2"), QStringLiteral("c1"), false,
               {QStringLiteral("A"), QStringLiteral("N")});
    putVersion(QStringLiteral("v3"), QStringLiteral("c1"), false, {QStringLiteral("B")});
    // r1 is marked read and sender, yet the records handed over must have both flags false.
    putVersionUser(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("v1"),
                   QStringLiteral("A"), 1, true, true);
    putVersionUser(QStringLiteral("r2"), QStringLiteral("c1"), QStringLiteral("v1"),
                   QStringLiteral("A"), 3);
    putVersionUser(QStringLiteral("r3"), QStringLiteral("c1"), QStringLiteral("v1"),
                   QStringLiteral("B"), 4);
    putVersionUser(QStringLiteral("r4"), QStringLiteral("c1"), QStringLiteral("v2"),
                   QStringLiteral("A"), 1);
    QVUser newOwner;
    newOwner.userId = QStringLiteral("N");
    await(services().changeOwnership(qvCase, newOwner));

    EXPECT_EQ(strings(stored(QStringLiteral("versions/v1")).value(QStringLiteral("participants"))),
              split("A,B,N"));
    EXPECT_EQ(strings(stored(QStringLiteral("versions/v2")).value(QStringLiteral("participants"))),
              split("A,N"));
    EXPECT_EQ(strings(stored(QStringLiteral("versions/v3")).value(QStringLiteral("participants"))),
              split("B"));

    const QList<ValueMap> handed =
        where(QStringLiteral("versionusers"), QStringLiteral("userId"), QStringLiteral("N"));
    // Only A's two records in v1 are handed over. r3 belongs to B, and r4 sits in v2, where N is
    // already a participant.
    ASSERT_EQ(handed.size(), 2);
    QList<qint64> statuses;
    for (const ValueMap &record : handed) {
        EXPECT_EQ(record.value(QStringLiteral("versionId")).toString(), QStringLiteral("v1"));
        EXPECT_FALSE(record.value(QStringLiteral("sender")).toBool());
        EXPECT_FALSE(record.value(QStringLiteral("read")).toBool());
        EXPECT_EQ(record.value(QStringLiteral("orgStatus")).toInt(),
                  record.value(QStringLiteral("status")).toInt());
        statuses.append(record.value(QStringLiteral("status")).toInt());
    }
    // Sorting makes the check independent of the query's order.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<qint64>{1, 3}));
}

TEST_F(ServicesTest, DeleteCaseGoesOnPastAFailingVersion)
{
    const QString appDirectory = m_env->scratchPath(QStringLiteral("Documents"));
    putCase(QStringLiteral("c1"), {QStringLiteral("u1")});
    for (const char *v : {"v1", "v2", "v3"}) {
        const QString id = QString::fromUtf8(v);
        putVersion(id, QStringLiteral("c1"), true, {QStringLiteral("u1")});
        putDocument(QStringLiteral("d") + id, QStringLiteral("c1"), id, 1);
    }
    const QString cacheFile = appDirectory + QStringLiteral("/c1/v3/dv3.pdf");
    QDir().mkpath(appDirectory + QStringLiteral("/c1/v3"));
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The cache file is made read-only, yet deleteCase must still remove the whole case folder.
    await(services().denyWriteAccessToDocument(cacheFile));

    // Only the delete of v2's document fails, once. v2 stays, while v1, v3 and the case itself go.
    store().failNext(Operation::Delete, QStringLiteral("versiondocuments/dv2"),
                     QStringLiteral("aborted"), QStringLiteral("busy"));
    await(services().deleteCase(QStringLiteral("c1"), appDirectory));

    EXPECT_FALSE(exists(QStringLiteral("versions/v1")));
    EXPECT_TRUE(exists(QStringLiteral("versions/v2")));
    EXPECT_FALSE(exists(QStringLiteral("versions/v3")));
    EXPECT_FALSE(exists(QStringLiteral("versiondocuments/dv3")));
    EXPECT_FALSE(exists(QStringLiteral("cases/c1")));
    EXPECT_FALSE(QFileInfo::exists(appDirectory + QStringLiteral("/c1")));
    const QStringList expected = {
        QStringLiteral("setCustomKey(caseId|c1)"),
        QStringLiteral("setCustomKey(versionId|v2)"),
        QStringLiteral("log(deleteVersion failed with Error: [database/aborted] busy, "
                       "at DBServices::deleteVersion)"),
    };
    EXPECT_EQ(reportTranscript(), expected);

    // Without a cache folder the records go and nothing is reported.
    clearReports();
    // No cache folder is created for c2, so deleting it touches no files.
    putCase(QStringLiteral("c2"), {QStringLiteral("u1")});
    putVersion(QStringLiteral("w1"), QStringLiteral("c2"), true);
    await(services().deleteCase(QStringLiteral("c2"), appDirectory));
    EXPECT_FALSE(exists(QStringLiteral("cases/c2")));
    EXPECT_FALSE(exists(QStringLiteral("versions/w1")));
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(ServicesTest, DeleteCaseTouchesNothingForAnIdNoCaseIsStoredUnder)
{
    const QString appDirectory = m_env->scratchPath(QStringLiteral("Documents"));
    // A record whose stored id is a plain folder name, beside a folder of that name.
    QVCase forged = putCase(QStringLiteral("x1"), {QStringLiteral("u1")});
    // The stored caseId field becomes a plain folder name, while the record stays under the path
    // x1.
    forged.caseId = QStringLiteral("Invoices");
    put(QStringLiteral("cases/x1"), forged.toJson());
    putVersion(QStringLiteral("w1"), QStringLiteral("Invoices"), true);
    const QString keep = appDirectory + QStringLiteral("/Invoices/march.pdf");
    QDir().mkpath(appDirectory + QStringLiteral("/Invoices"));
    QFile file(keep);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Neither the stored id field nor the path id may delete the folder or the records, and each
    // attempt must report.
    for (const QString &id : {QStringLiteral("Invoices"), QStringLiteral("x1")}) {
        clearReports();
        await(services().deleteCase(id, appDirectory));
        EXPECT_TRUE(QFileInfo::exists(keep)) << qPrintable(id);
        EXPECT_TRUE(exists(QStringLiteral("cases/x1"))) << qPrintable(id);
        EXPECT_TRUE(exists(QStringLiteral("versions/w1"))) << qPrintable(id);
        EXPECT_FALSE(reportLines().isEmpty()) << qPrintable(id);
    }
}

TEST_F(ServicesTest, OwnedCasesAreThoseWhoseFirstParticipantIsTheUser)
{
    putCase(QStringLiteral("c1"), {QStringLiteral("u1"), QStringLiteral("u2")}, true);
    putCase(QStringLiteral("c2"), {QStringLiteral("u2"), QStringLiteral("u1")}, true);
    putCase(QStringLiteral("c3"), {QStringLiteral("u1")}, false);
    QStringList ids;
    // c1 and c3 are listed because u1 is their first participant. c3 counts even though it is
    // closed, and c2 is left out because u1 comes second.
    for (const QVCase &c : await(services().findManyCasesOwnedByUser(QStringLiteral("u1"))))
        ids.append(c.caseId);
    EXPECT_EQ(ids, split("c1,c3"));

    // One malformed case hides them all, with one report.
    ValueMap bad = stored(QStringLiteral("cases/c2"));
    // An integer among the participants makes the whole listing fail, not just this case.
    bad.insert(QStringLiteral("participants"),
               qv::ValueList{Value(QStringLiteral("u1")), Value(7)});
    put(QStringLiteral("cases/c2"), bad);
    EXPECT_TRUE(await(services().findManyCasesOwnedByUser(QStringLiteral("u1"))).isEmpty());
    const QStringList transcript = reportTranscript();
    ASSERT_EQ(transcript.size(), 2);
    EXPECT_EQ(transcript[0], QStringLiteral("setUserIdentifier(u1)"));
    EXPECT_TRUE(transcript[1].startsWith(
        QStringLiteral("log(findManyCasesOwnedByUser failed with Error: ")));
}

TEST_F(ServicesTest, ARefusingCrashReporterChangesNoResult)
{
    // Resetting the recorder removes its handler before a refusing one is installed on the same
    // messenger.
    m_recorder.reset();
    const qv::engine::MethodChannel reporter(m_env->nativeMessenger(),
                                             QStringLiteral("quorvel/crashreporter"));
    int refused = 0;
    reporter.setMethodCallHandler(
        [&refused](const qv::engine::MethodCall &, const qv::engine::MethodResponder &r) {
            ++refused;
            r.error(QStringLiteral("refused"), QStringLiteral("no reports"));
        });
    QVUser gone;
    gone.userId = QStringLiteral("nobody");
    // The result is the same false as with a recorder that accepts reports.
    EXPECT_FALSE(await(services().updateUser(gone)));
    EXPECT_TRUE(await(services().findManyVersionDocuments(QStringLiteral("v"))).isEmpty());
    // With the recording reporter, a failed updateUser sends two calls and an empty listing sends
    // none, so two refusals are awaited.
    qv::test::BackendTestEnvironment::spinUntil([&] { return refused == 2; });
    EXPECT_EQ(refused, 2);
    // The handler is removed here, because it captures a local that would not outlive this test.
    reporter.setMethodCallHandler({});
}
