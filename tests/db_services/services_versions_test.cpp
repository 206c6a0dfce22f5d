/*
 * Exercises the DBServices version operations against the fixture's backend store: creating drafts
 * and replies with newVersion, version-user record changes, deleting versions together with their
 * uploaded files, listings, and updateVersion. The helpers read what was actually stored, by
 * collection and field, instead of trusting return values. Writes that newVersion does not await
 * are polled for before anything is asserted. Each test also checks the crash-report lines, which
 * must be empty on success and exact on failure.
 */
#include "services_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <client/core/backenderror.h>
#include <client/storage/storage.h>
#include <db_schema/recorderror.h>
#include <db_schema/recordtime.h>

using qv::Value;
using qv::ValueMap;
using qv::backend::Operation;

namespace {

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

class VersionServices : public ServicesTest
{
protected:
    // Queries the stored collection on every call, so it shows writes made after newVersion
    // returned.
    QList<ValueMap> versionUsersOf(const QString &versionId)
    {
        // newVersion does not wait for these writes.
        return where(QStringLiteral("versionusers"), QStringLiteral("versionId"), versionId);
    }

    // Polls until at least count records exist, then settles the recorder so that reports from
    // those late writes are in before reportLines is read.
    QList<ValueMap> waitForVersionUsers(const QString &versionId, qsizetype count)
    {
        qv::test::BackendTestEnvironment::spinUntil(
            [&] { return versionUsersOf(versionId).size() >= count; });
        m_recorder->settle();
        return versionUsersOf(versionId);
    }

    // Gives the id of the last draft found among the case's versions, or an empty string when
    // there is none; the tests expect exactly one draft.
    QString onlyDraftOf(const QString &caseId)
    {
        QString draft;
        for (const ValueMap &v :
             where(QStringLiteral("versions"), QStringLiteral("caseId"), caseId))
            if (v.value(QStringLiteral("draft")).toBool())
                draft = v.value(QStringLiteral("versionId")).toString();
        return draft;
    }
};

TEST_F(VersionServices, FirstDraftLocksTheCaseWithTheAuthorAsSender)
{
    const QVCase qvCase = putCase(QStringLiteral("c1"), {QStringLiteral("u1")});
    // The double space is kept: lockOwner stores the name as given, while the keywords come from
    // splitting on single spaces.
    EXPECT_TRUE(
        await(services().newVersion(QStringLiteral("u1"), QStringLiteral("Ada  King"), qvCase)));

    const ValueMap caseDocument = stored(QStringLiteral("cases/c1"));
    EXPECT_TRUE(caseDocument.value(QStringLiteral("locked")).toBool());
    EXPECT_EQ(caseDocument.value(QStringLiteral("lockOwner")).toString(),
              QStringLiteral("Ada  King"));

    const QString draftId = onlyDraftOf(QStringLiteral("c1"));
    ASSERT_FALSE(draftId.isEmpty());
    const QVVersion draft = QVVersion::fromJson(stored(QStringLiteral("versions/") + draftId));
    // The empty middle keyword is what the double space in "Ada  King" yields.
    EXPECT_EQ(draft.keywords, (QStringList{text("Ada"), QString(), text("King")}));
    EXPECT_EQ(draft.participants, QStringList{text("u1")});
    EXPECT_TRUE(draft.note.isEmpty());

    const QList<ValueMap> users = waitForVersionUsers(draftId, 1);
    ASSERT_EQ(users.size(), 1);
    const QVVersionUser sender = QVVersionUser::fromJson(users.first());
    EXPECT_EQ(sender.userId, text("u1"));
    EXPECT_TRUE(sender.sender);
    EXPECT_TRUE(sender.read);
    EXPECT_EQ(sender.status, 1);
    EXPECT_EQ(sender.orgStatus, 1);
    EXPECT_TRUE(reportLines().isEmpty());
}

// v1 holds the owner as sender, u2 as an active recipient and "gone" with status 3; d1 (status 2,
// size 500) and d2 (status 3) belong to it.
TEST_F(VersionServices, ReplyCarriesOverWhatWasNotRemoved)
{
    QVCase qvCase = putCase(QStringLiteral("c1"), {QStringLiteral("owner"), QStringLiteral("u2")});
    // The reply reads its carry-over from the version that lastVersion names, so it must point at
    // v1.
    qvCase.lastVersion = QStringLiteral("v1");
    putVersion(QStringLiteral("v1"), QStringLiteral("c1"), false);
    putVersionUser(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("v1"), text("owner"),
                   1, true, true);
    putVersionUser(QStringLiteral("r2"), QStringLiteral("c1"), QStringLiteral("v1"), text("u2"), 1,
                   false);
    putVersionUser(QStringLiteral("r3"), QStringLiteral("c1"), QStringLiteral("v1"), text("gone"),
                   3);
    const QVVersionDocument kept =
        putDocument(QStringLiteral("d1"), QStringLiteral("c1"), QStringLiteral("v1"), 2, 500);
    putDocument(QStringLiteral("d2"), QStringLiteral("c1"), QStringLiteral("v1"), 3);

    // u2 replies: u2 becomes the sender, the previous author a recipient.
    EXPECT_TRUE(await(services().newVersion(text("u2"), text("Bo Li"), qvCase)));
    const QString draftId = onlyDraftOf(QStringLiteral("c1"));
    QList<ValueMap> users = waitForVersionUsers(draftId, 2);
    ASSERT_EQ(users.size(), 2);
    for (const ValueMap &map : users) {
        const QVVersionUser record = QVVersionUser::fromJson(map);
        EXPECT_EQ(record.sender, record.userId == text("u2")) << record.userId.toStdString();
        EXPECT_TRUE(record.read);
        EXPECT_EQ(record.status, 4);
        EXPECT_EQ(record.orgStatus, 4);
        // The status-3 record of "gone" is not carried into the reply.
        EXPECT_NE(record.userId, text("gone"));
    }

    const QList<ValueMap> documents =
        where(QStringLiteral("versiondocuments"), QStringLiteral("versionId"), draftId);
    // Only d1 is carried; d2 has status 3.
    ASSERT_EQ(documents.size(), 1);
    const QVVersionDocument carried = QVVersionDocument::fromJson(documents.first());
    EXPECT_NE(carried.versionDocumentId, kept.versionDocumentId);
    EXPECT_EQ(carried.reference, kept.reference);
    EXPECT_EQ(carried.lastUpdated, kept.lastUpdated);
    EXPECT_EQ(carried.size, 500);
    EXPECT_EQ(carried.origin, kept.origin);
    EXPECT_EQ(carried.status, 4);
    EXPECT_EQ(carried.orgStatus, 4);
    // The copy keeps lastUpdated from d1 but gets a fresh created time, later than the fixture's
    // start.
    EXPECT_GT(carried.created, startTime());

    // An author without a record in the last version gets no sender record.
    putVersionUser(QStringLiteral("r4"), QStringLiteral("c1"), QStringLiteral("v1"), text("u3"), 3);
    // Removing the first draft leaves onlyDraftOf with just the new one.
    store().remove(QStringLiteral("versions/") + draftId);
    EXPECT_TRUE(await(services().newVersion(text("u3"), text("Cy"), qvCase)));
    const QString second = onlyDraftOf(QStringLiteral("c1"));
    users = waitForVersionUsers(second, 2);
    for (const ValueMap &map : users)
        EXPECT_FALSE(map.value(QStringLiteral("sender")).toBool());
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(VersionServices, VersionUserRecordsAndTheirReports)
{
    // An empty sender id is rejected: no record is written, and the report carries the case and
    // version keys.
    await(services().newVersionUser(QString(), text("c1"), text("v1"), false, 1, true));
    EXPECT_TRUE(versionUsersOf(text("v1")).isEmpty());
    EXPECT_EQ(reportTranscript(),
              (QStringList{text("setUserIdentifier()"), text("setCustomKey(caseId|c1)"),
                           text("setCustomKey(versionId|v1)"),
                           text("log(newVersionUser failed with Error: Sender ID or Version ID "
                                "cannot be empty, at DBServices::newVersionUser)")}));
    clearReports();

    const QVVersionUser record =
        putVersionUser(text("r1"), text("c1"), text("v1"), text("u1"), 4, false);
    // Deleting moves the status from 4 to 3, and undeleting brings it back to 4.
    await(services().deleteVersionUser(record));
    EXPECT_EQ(stored(text("versionusers/r1")).value(text("status")).toInt(), 3);
    await(services().undeleteVersionUser(record));
    EXPECT_EQ(stored(text("versionusers/r1")).value(text("status")).toInt(), 4);
    await(services().versionRead(record));
    const ValueMap read = stored(text("versionusers/r1"));
    EXPECT_TRUE(read.value(text("read")).toBool());
    // versionRead sets read and stores a timestamp in received.
    ASSERT_TRUE(read.value(text("received")).isTimestamp());
    EXPECT_TRUE(reportLines().isEmpty());

    // Each operation against a missing record: its log name, with the record's id as user.
    QVVersionUser missing = record;
    missing.id = text("nope");
    await(services().deleteVersionUser(missing));
    await(services().undeleteVersionUser(missing));
    await(services().versionRead(missing));
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(
        lines[0].startsWith(text("deleteVersionUser failed with Error: [database/not-found]")));
    EXPECT_TRUE(lines[1].startsWith(text("UundeleteVersionUser failed with Error: ")));
    EXPECT_TRUE(lines[2].startsWith(text("versionRead failed with Error: ")));
    EXPECT_EQ(m_recorder->userIdentifiers(),
              (QStringList{text("nope"), text("nope"), text("nope")}));
}

TEST_F(VersionServices, DeleteVersionRemovesUploadsOfSentVersionsOnly)
{
    const QString appDirectory = m_env->scratchPath(text("Documents"));
    putCase(text("c1"), {text("u1")});
    const QString upload = m_env->scratchPath(text("upload.bin"));
    // The scratch file's parent directory may not exist yet, so it is created before the file is
    // written.
    QDir().mkpath(QFileInfo(upload).path());
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    auto &storage = qv::client::Storage::instance();
    for (const char *id : {"s1", "s2", "s4", "t1"})
        await(storage.putFile(text("Root/c1/") + text(id), upload));

    const struct
    {
        const char *versionId;
        bool draft;
    } versions[] = {{"sent", false}, {"draft", true}};
    for (const auto &v : versions)
        putVersion(text(v.versionId), text("c1"), v.draft);
    putDocument(text("s1"), text("c1"), text("sent"), 1);
    putDocument(text("s2"), text("c1"), text("sent"), 2);
    putDocument(text("s4"), text("c1"), text("sent"), 4);
    putDocument(text("t1"), text("c1"), text("draft"), 1);
    // r1 belongs to the sent version and must go with it.
    putVersionUser(text("r1"), text("c1"), text("sent"), text("u1"), 1);

    for (const auto &v : versions)
        await(services().deleteVersion(
            text("c1"), QVVersion::fromJson(stored(text("versions/") + text(v.versionId))),
            appDirectory));

    EXPECT_FALSE(exists(text("versions/sent")));
    EXPECT_FALSE(exists(text("versionusers/r1")));
    EXPECT_FALSE(exists(text("versiondocuments/s4")));
    EXPECT_FALSE(exists(text("versions/draft")));
    EXPECT_FALSE(stored(text("cases/c1")).value(text("locked")).toBool());
    EXPECT_TRUE(reportLines().isEmpty());
    // s1 and s2 are gone; s4 (carried over) and t1 (draft) stay.
    const QString probe = m_env->scratchPath(text("probe"));
    // Reading a removed object fails with BackendError, which proves the upload is gone.
    for (const char *id : {"s1", "s2"})
        EXPECT_THROW(await(storage.writeToFile(text("Root/c1/") + text(id), probe)),
                     qv::client::BackendError)
            << id;
    for (const char *id : {"s4", "t1"})
        EXPECT_NO_THROW(await(storage.writeToFile(text("Root/c1/") + text(id), probe))) << id;

    // A storage object that no longer exists stops the deletion there; the case stays locked.
    putVersion(text("again"), text("c1"), false);
    // s1's file was removed above, so this new document points at a storage object that no longer
    // exists.
    putDocument(text("s1"), text("c1"), text("again"), 1);
    ValueMap lock;
    lock.insert(text("locked"), true);
    // The lock is set again by hand, so that it can be seen to survive the failed deletion.
    store().update(text("cases/c1"), lock);
    await(services().deleteVersion(text("c1"), QVVersion::fromJson(stored(text("versions/again"))),
                                   appDirectory));
    EXPECT_TRUE(exists(text("versiondocuments/s1")));
    EXPECT_TRUE(exists(text("versions/again")));
    EXPECT_TRUE(stored(text("cases/c1")).value(text("locked")).toBool());
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(
        text("deleteVersion failed with Error: [storage/object-not-found]")));
}

TEST_F(VersionServices, ListsDetailsAndUnreadCases)
{
    putVersion(text("v1"), text("c1"), false);
    putVersion(text("v2"), text("c1"), false);
    putVersionUser(text("a"), text("c1"), text("v1"), text("u1"), 1, false);
    putVersionUser(text("b"), text("c1"), text("v2"), text("u1"), 4, false);
    putVersionUser(text("c"), text("c2"), text("v3"), text("u1"), 3, false);
    putVersionUser(text("d"), text("c1"), text("v2"), text("ghost"), 1, false);
    putVersionUser(text("e"), text("c4"), text("v4"), text("u1"), 1, true);
    putDocument(text("d1"), text("c1"), text("v1"), 1);
    putUser(text("u1"), text("Ada"), text("King"));

    // One entry per unread record that is not status 3, duplicates included: a and b give c1
    // twice, c is skipped for status 3 and e for being read.
    EXPECT_EQ(await(services().getListOfunreadCases(text("u1"))),
              (QStringList{text("c1"), text("c1")}));

    const QList<QVVersion> versions = await(services().findManyVersionsBycaseId(text("c1")));
    ASSERT_EQ(versions.size(), 2);
    // The users list holds only u1, because ghost has no user document; there are three version
    // users (a, b and d on v1 and v2) and one document (d1).
    const VersionDetails details = await(services().getVersionDetails(versions));
    ASSERT_EQ(details.users.size(), 1);
    EXPECT_EQ(details.users.first().userId, text("u1"));
    EXPECT_EQ(details.versionUsers.size(), 3);
    EXPECT_EQ(details.versionDocuments.size(), 1);
    EXPECT_TRUE(reportLines().isEmpty());

    // A user document that exists but cannot be read fails the call for its caller.
    put(text("users/ghost"), ValueMap{{text("userId"), text("ghost")}});
    EXPECT_THROW(await(services().getVersionDetails(versions)), RecordError);

    // A version-user document without "read" empties its version's list, with one report.
    ValueMap broken = stored(text("versionusers/b"));
    broken.remove(text("read"));
    put(text("versionusers/b"), broken);
    // A single bad record empties the whole list for v2; the report logs the VersionId key and no
    // user identifier.
    EXPECT_TRUE(await(services().findManyVersionUsersByVersion(text("v2"))).isEmpty());
    const QStringList transcript = reportTranscript();
    ASSERT_EQ(transcript.size(), 2);
    EXPECT_EQ(transcript[0], text("setCustomKey(VersionId|v2)"));
    EXPECT_TRUE(
        transcript[1].startsWith(text("log(findManyVersionUsersByVersion failed with Error: ")));
}

TEST_F(VersionServices, UpdateVersionAndNewVersionFailures)
{
    QVVersion version = putVersion(text("v1"), text("c1"), true, {text("u1")});
    version.note = text("Please sign");
    version.participants.append(text("u2"));
    version.name = text("not written");
    // updateVersion writes note and participants; the changed name is not stored.
    await(services().updateVersion(version));
    const ValueMap document = stored(text("versions/v1"));
    EXPECT_EQ(document.value(text("note")).toString(), text("Please sign"));
    EXPECT_EQ(document.value(text("participants")).toList().size(), 2);
    EXPECT_NE(document.value(text("name")).toString(), text("not written"));

    // The case is gone: the lock fails first and nothing else is written.
    QVCase qvCase;
    qvCase.caseId = text("nocase");
    qvCase.name = text("Lost case");
    qvCase.lastVersion = text("-");
    EXPECT_FALSE(await(services().newVersion(text("u1"), text("Ada King"), qvCase)));
    EXPECT_TRUE(where(text("versions"), text("caseId"), text("nocase")).isEmpty());
    const QStringList transcript = reportTranscript();
    ASSERT_EQ(transcript.size(), 4);
    EXPECT_EQ(transcript[0], text("setUserIdentifier(u1)"));
    EXPECT_EQ(transcript[1], text("setCustomKey(caseId|nocase)"));
    EXPECT_EQ(transcript[2], text("setCustomKey(case name|Lost case)"));
    EXPECT_TRUE(
        transcript[3].startsWith(text("log(newVersion failed with Error: [database/not-found]")));
}
