/*
 * Tests DBServices::sendVersion, which publishes a draft version from the version-user and
 * version-document records it is given. The SendVersion fixture stores a locked case c1 and a
 * draft version v2. Its helpers write user and document records that carry both a change status
 * and an organisation status, optionally with a cached file whose bytes derive from the document
 * id. Each test calls send and then checks the stored records, stored objects, cache files and
 * report lines. The cases are a full publication, a refusal without a sender record, a failing
 * upload followed by a retry, failures that report once, and an error thrown to the caller.
 */
#include "transfer_fixture.h"

#include <QFileInfo>
#include <client/core/backenderror.h>
#include <db_schema/changestatus.h>
#include <db_services/container/encrypteddocumentfile.h>
#include <functional>

using qv::Timestamp;
using qv::Value;
using qv::ValueMap;
using qv::backend::Operation;
using qv::services::EncryptedDocumentFile;

namespace {

// Turns UTF-8 literals into QString for the ids and paths used throughout.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

/// A case c1 owned by u1 (with u3 a participant) and a draft v2 by u2, its records written as
/// the draft left them.
class SendVersion : public TransferTest
{
public:
    using ServicesTest::store;

protected:
    // The case is stored again after lastVersion, locked and lockOwner are set, so the stored case
    // matches m_case, which send passes on.
    void SetUp() override
    {
        TransferTest::SetUp();
        m_case = putCase(text("c1"), {text("u1"), text("u3")});
        m_case.lastVersion = text("v1");
        m_case.locked = true;
        m_case.lockOwner = text("Grace Hopper");
        put(text("cases/c1"), m_case.toJson());
        m_version =
            putVersion(text("v2"), text("c1"), true, {text("u2")}, {text("Grace"), text("Hopper")});
    }

public:
    // Writes a version-user record for c1/v2 through putVersionUser, then stores it again with
    // orgStatus overwritten, so the stored record carries both statuses.
    QVVersionUser user(const char *id, const char *userId, qint64 status, qint64 orgStatus,
                       bool sender = false)
    {
        QVVersionUser record =
            putVersionUser(text(id), text("c1"), text("v2"), text(userId), status, true, sender);
        record.orgStatus = orgStatus;
        put(text("versionusers/") + record.id, record.toJson());
        return record;
    }

    // Writes a version-document record for c1/v2 named doc with the given extension; when cached
    // is true, the record's content is also placed in the local cache under cacheName.
    QVVersionDocument document(const char *id, qint64 status, qint64 orgStatus,
                               const char *extension = "pdf", bool cached = true)
    {
        QVVersionDocument record = putDocument(text(id), text("c1"), text("v2"), status, 10,
                                               text("doc"), text(extension), orgStatus);
        if (cached)
            putCacheFile(text("c1"), text("v2"), cacheName(record), contentOf(record));
        return record;
    }

    // A dash extension means none, so d2 with a dash is cached as d2 while d1 with pdf is cached
    // as d1.pdf.
    static QString cacheName(const QVVersionDocument &record)
    {
        return record.extension == QLatin1String("-")
                   ? record.versionDocumentId
                   : record.versionDocumentId + QLatin1Char('.') + record.extension;
    }
    // The bytes are derived from the id's hash, so the same id always gives the same content and
    // tests can compare it after decryption.
    static QByteArray contentOf(const QVVersionDocument &record)
    {
        return documentBytes(int(qHash(record.versionDocumentId)), 5000);
    }
    QString cachePath(const QVVersionDocument &record) const
    {
        // The cache path mirrors the case and version folders under the app directory.
        return appDirectory() + text("/c1/v2/") + cacheName(record);
    }

protected:
    bool send(const QList<QVVersionUser> &users, const QList<QVVersionDocument> &documents)
    {
        // Runs sendVersion to completion with the fixture's case and version, using the app
        // directory as the cache root, and returns its bool result.
        return await(services().sendVersion(m_case, m_version, users, documents, appDirectory()));
    }

    Timestamp timeAt(const QString &path, const char *key)
    {
        // A missing or non-timestamp field adds a test failure that names the path and key, and
        // the value's conversion is still returned.
        const Value value = stored(path).value(text(key));
        EXPECT_TRUE(value.isTimestamp()) << path.toStdString() << " " << key;
        return value.toTimestamp();
    }

    QVCase m_case;
    QVVersion m_version;
};

TEST_F(SendVersion, PublishesTheDraftWithEveryRecordTreatedByItsStatus)
{
    // vu1 is the sender. vu3 (u4) was added in the draft and removed again, while vu5 (u3) is a
    // carried-over participant now marked removed.
    const QList<QVVersionUser> users = {
        user("vu1", "u2", ChangeStatus::added, ChangeStatus::added, true),
        user("vu2", "u1", ChangeStatus::unchanged, ChangeStatus::unchanged),
        user("vu3", "u4", ChangeStatus::removed, ChangeStatus::added),
        user("vu4", "u5", ChangeStatus::added, ChangeStatus::added),
        user("vu5", "u3", ChangeStatus::removed, ChangeStatus::unchanged),
        user("vu6", "u6", ChangeStatus::unchanged, ChangeStatus::unchanged),
    };
    const QList<QVVersionDocument> documents = {
        document("d1", ChangeStatus::added, ChangeStatus::added),
        document("d2", ChangeStatus::modified, ChangeStatus::unchanged, "-"),
        document("d3", ChangeStatus::removed, ChangeStatus::added),
        document("d4", ChangeStatus::unchanged, ChangeStatus::unchanged, "pdf", false),
        document("d5", ChangeStatus::removed, ChangeStatus::unchanged, "pdf", false),
    };
    const ValueMap d4Before = stored(text("versiondocuments/d4"));
    const ValueMap d5Before = stored(text("versiondocuments/d5"));

    ASSERT_TRUE(send(users, documents));
    EXPECT_TRUE(reportLines().isEmpty());

    // The recipient added and removed within the draft is gone and nobody's participant.
    EXPECT_FALSE(exists(text("versionusers/vu3")));
    const QVVersion version = QVVersion::fromJson(stored(text("versions/v2")));
    // Participants follow the order of the user list, without u4, which was added and removed
    // within the draft; u3, removed but carried over, stays.
    EXPECT_EQ(version.participants,
              (QStringList{text("u2"), text("u1"), text("u5"), text("u3"), text("u6")}));
    EXPECT_FALSE(version.draft);
    const QVCase qvCase = QVCase::fromJson(stored(text("cases/c1")));
    // The case keeps its earlier participants u1 and u3 first, then appends u2, u5 and u6 in
    // user-list order, without adding u3 a second time.
    EXPECT_EQ(qvCase.participants,
              (QStringList{text("u1"), text("u3"), text("u2"), text("u5"), text("u6")}));
    EXPECT_FALSE(qvCase.locked);
    EXPECT_EQ(qvCase.lastVersion, text("v2"));

    // Added and replaced documents are uploaded encrypted under their own names.
    const Timestamp now = timeAt(text("versions/v2"), "published");
    for (const char *id : {"d1", "d2"}) {
        SCOPED_TRACE(id);
        // id[1] - '1' maps d1 to index 0 and d2 to index 1 of documents.
        const QVVersionDocument record = documents.at(id[1] - '1');
        // Without an extension, .encrypted is appended to the bare id; otherwise it is appended to
        // the cached name including its extension.
        const QString expected =
            record.extension == QLatin1String("-")
                ? text("Root/c1/v2/") + record.versionDocumentId + text(".encrypted")
                : text("Root/c1/v2/") + cacheName(record) + text(".encrypted");
        const QVVersionDocument after =
            QVVersionDocument::fromJson(stored(text("versiondocuments/") + text(id)));
        EXPECT_EQ(after.reference, expected);
        const auto object = storedObject(expected);
        ASSERT_TRUE(object);
        // The uploaded object must decrypt with the deployment key to exactly the cached bytes.
        EXPECT_EQ(EncryptedDocumentFile::unpackBytes(*object, deploymentKey()), contentOf(record));
        // No encrypted file may remain beside the cache file, and the plain cache file must stay.
        EXPECT_FALSE(QFileInfo::exists(cachePath(record) + text(".encrypted")));
        EXPECT_TRUE(QFileInfo::exists(cachePath(record)));
        EXPECT_EQ(after.lastUpdated, now);
    }
    // d1, newly added, gets created set to the publication time, while d2, modified, keeps its
    // earlier created time.
    EXPECT_EQ(timeAt(text("versiondocuments/d1"), "created"), now);
    EXPECT_EQ(QVVersionDocument::fromJson(stored(text("versiondocuments/d2"))).created,
              startTime());

    // A document attached and removed again leaves nothing behind.
    EXPECT_FALSE(exists(text("versiondocuments/d3")));
    // documents.at(2) is d3, whose cache file must be gone as well.
    EXPECT_FALSE(QFileInfo::exists(cachePath(documents.at(2))));
    EXPECT_FALSE(storedObject(text("Root/c1/v2/d3.pdf.encrypted")));
    // Carried-over documents, removed or not, keep their record and their old object.
    EXPECT_EQ(stored(text("versiondocuments/d4")), d4Before);
    EXPECT_EQ(stored(text("versiondocuments/d5")), d5Before);
    EXPECT_FALSE(storedObject(text("Root/c1/v2/d4.pdf.encrypted")));

    // The sender's record is read at publication; every other one is unread.
    EXPECT_TRUE(stored(text("versionusers/vu1")).value(text("read")).toBool());
    EXPECT_EQ(timeAt(text("versionusers/vu1"), "received"), now);
    for (const char *id : {"vu2", "vu4", "vu5", "vu6"}) {
        SCOPED_TRACE(id);
        const QVVersionUser after =
            QVVersionUser::fromJson(stored(text("versionusers/") + text(id)));
        EXPECT_FALSE(after.read);
        // The other records keep the received time they were written with, the fixture's
        // startTime.
        EXPECT_EQ(after.received, startTime());
    }

    // One instant for every time written.
    EXPECT_EQ(timeAt(text("cases/c1"), "updated"), now);
    EXPECT_EQ(timeAt(text("versiondocuments/d1"), "lastUpdated"), now);
    EXPECT_EQ(timeAt(text("versiondocuments/d2"), "lastUpdated"), now);
    // The clock was read once, first of all.
    EXPECT_EQ(now, startTime());
}

TEST_F(SendVersion, WithoutSenderRecordNothingIsPublished)
{
    // The sender's record is marked removed, so no sender remains after the removal.
    const QList<QVVersionUser> users = {
        user("vu1", "u2", ChangeStatus::removed, ChangeStatus::added, true),
        user("vu2", "u1", ChangeStatus::unchanged, ChangeStatus::unchanged),
    };
    const QList<QVVersionDocument> documents = {
        document("d1", ChangeStatus::added, ChangeStatus::added)};
    const ValueMap caseBefore = stored(text("cases/c1"));

    EXPECT_FALSE(send(users, documents));

    EXPECT_FALSE(exists(text("versionusers/vu1")));
    // vu2's read flag stays as the fixture wrote it, because no user is marked unread.
    EXPECT_TRUE(stored(text("versionusers/vu2")).value(text("read")).toBool());
    EXPECT_FALSE(storedObject(text("Root/c1/v2/d1.pdf.encrypted")));
    EXPECT_FALSE(QFileInfo::exists(cachePath(documents.first()) + text(".encrypted")));
    // The unsent document keeps its pre-publication reference Root/c1/d1.
    EXPECT_EQ(stored(text("versiondocuments/d1")).value(text("reference")).toString(),
              text("Root/c1/d1"));
    EXPECT_TRUE(QVVersion::fromJson(stored(text("versions/v2"))).draft);
    EXPECT_EQ(stored(text("cases/c1")), caseBefore);
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(SendVersion, FailingUploadInTheMiddleKeepsTheEarlierWorkAndReportsOnce)
{
    const QList<QVVersionUser> users = {
        user("vu1", "u2", ChangeStatus::added, ChangeStatus::added, true),
        user("vu2", "u1", ChangeStatus::unchanged, ChangeStatus::unchanged),
    };
    const QList<QVVersionDocument> documents = {
        document("d1", ChangeStatus::added, ChangeStatus::added),
        document("d2", ChangeStatus::added, ChangeStatus::added),
        document("d3", ChangeStatus::added, ChangeStatus::added),
    };
    // One put of the object for d2 fails with unavailable; d1 uploads before it, and d3 must not
    // be uploaded either.
    m_env->faultSwitches().failNext(text("storage/putFile"), text("unavailable"),
                                    text("The service is unavailable."), 1,
                                    text("Root/c1/v2/d2.pdf.encrypted"));

    EXPECT_FALSE(send(users, documents));

    // d1, uploaded before the failure, keeps its new reference and object, while d2 and d3 keep
    // their old references and have no object.
    EXPECT_EQ(stored(text("versiondocuments/d1")).value(text("reference")).toString(),
              text("Root/c1/v2/d1.pdf.encrypted"));
    EXPECT_TRUE(storedObject(text("Root/c1/v2/d1.pdf.encrypted")));
    for (const char *id : {"d2", "d3"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(stored(text("versiondocuments/") + text(id)).value(text("reference")).toString(),
                  text("Root/c1/") + text(id));
        EXPECT_FALSE(storedObject(text("Root/c1/v2/") + text(id) + text(".pdf.encrypted")));
    }
    EXPECT_TRUE(QVVersion::fromJson(stored(text("versions/v2"))).draft);
    EXPECT_TRUE(QVCase::fromJson(stored(text("cases/c1"))).locked);
    EXPECT_TRUE(stored(text("versionusers/vu2")).value(text("read")).toBool());

    // Exactly one report line is expected, and it carries the storage error code.
    const QString line = onlyReportLine();
    EXPECT_TRUE(line.startsWith(text("sendVersion failed with Error: [storage/unavailable]")))
        << line;
    // The report carries no user identifiers and exactly the version name and the version id as
    // custom keys, in that order.
    EXPECT_TRUE(m_recorder->userIdentifiers().isEmpty());
    const QList<QPair<QString, QString>> keys{{text("Version name"), text("Grace Hopper")},
                                              {text("VersionId"), text("v2")}};
    EXPECT_EQ(m_recorder->customKeys(), keys);

    // Sending again uploads every document still awaiting its object, under the same names.
    clearReports();
    // The retry reads the records back from the store, so d1 already has its uploaded reference
    // while d2 and d3 still have their old ones.
    QList<QVVersionDocument> again;
    for (const QVVersionDocument &record : documents)
        again.append(QVVersionDocument::fromJson(
            stored(text("versiondocuments/") + record.versionDocumentId)));
    ASSERT_TRUE(send(users, again));
    for (const QVVersionDocument &record : documents) {
        SCOPED_TRACE(record.versionDocumentId.toStdString());
        // After the retry all three objects exist under the same names with no encrypted files
        // left in the cache, and the case is unlocked.
        EXPECT_TRUE(storedObject(text("Root/c1/v2/") + cacheName(record) + text(".encrypted")));
        EXPECT_FALSE(QFileInfo::exists(cachePath(record) + text(".encrypted")));
    }
    EXPECT_FALSE(QVCase::fromJson(stored(text("cases/c1"))).locked);
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(SendVersion, FailuresAfterTheParticipantsAreMergedReportAndGiveFalse)
{
    // Each case has a name for the trace, text the report line must contain, and an arrange step
    // that sets up the failure and returns the document to send.
    struct Failure
    {
        const char *name;
        const char *errorHolds;
        std::function<QVVersionDocument(SendVersion &)> arrange;
    };
    const std::vector<Failure> failures = {
        {"cache file only on another computer", "d1.pdf",
         [](SendVersion &test) {
             // No cache file is written, so the document's local file is missing at send time.
             return test.document("d1", ChangeStatus::added, ChangeStatus::added, "pdf", false);
         }},
        {"document record gone", "not-found",
         [](SendVersion &test) {
             const auto record = test.document("d2", ChangeStatus::added, ChangeStatus::added);
             // The record is removed right after it is written, so it is absent from the store
             // when send runs.
             test.store().remove(text("versiondocuments/d2"));
             return record;
         }},
        {"unusable document key", "document key",
         [](SendVersion &test) {
             // The loader gives a 16-byte key of repeated 'k', and the report must then mention
             // the document key.
             DBServices::setEncryptionKeyLoader([] { return QByteArray(16, 'k'); });
             return test.document("d3", ChangeStatus::added, ChangeStatus::added);
         }},
        {"version update refused", "unavailable",
         [](SendVersion &test) {
             // The next update of versions/v2 is made to fail with unavailable.
             test.store().failNext(Operation::Update, text("versions/v2"), text("unavailable"));
             return test.document("d4", ChangeStatus::added, ChangeStatus::added);
         }},
    };
    const QList<QVVersionUser> users = {
        user("vu1", "u2", ChangeStatus::added, ChangeStatus::added, true)};
    // Each case starts with cleared reports and the default key loader and ends by clearing store
    // failures, so a failure set up in one case does not carry into the next.
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        clearReports();
        DBServices::setEncryptionKeyLoader({});
        const QVVersionDocument record = failure.arrange(*this);

        EXPECT_FALSE(send(users, {record}));

        const QString line = onlyReportLine();
        EXPECT_TRUE(line.startsWith(text("sendVersion failed with Error: "))) << line;
        EXPECT_TRUE(line.contains(text(failure.errorHolds))) << line;
        // After each of these failures the case stays locked and the version stays a draft.
        EXPECT_TRUE(QVCase::fromJson(stored(text("cases/c1"))).locked);
        EXPECT_TRUE(QVVersion::fromJson(stored(text("versions/v2"))).draft);
        store().clearFailures();
    }
}

TEST_F(SendVersion, FailureWhileDroppingAUserRecordReachesTheCaller)
{
    const QList<QVVersionUser> users = {
        user("vu1", "u2", ChangeStatus::added, ChangeStatus::added, true),
        user("vu2", "u4", ChangeStatus::removed, ChangeStatus::added),
    };
    // Deleting vu2, which was added and removed within the draft, is made to fail; this error must
    // be thrown out of sendVersion rather than reported.
    store().failNext(Operation::Delete, text("versionusers/vu2"), text("unavailable"));

    EXPECT_THROW(send(users, {}), qv::client::BackendError);
    // The record survives, the version stays a draft, and nothing is reported.
    EXPECT_TRUE(exists(text("versionusers/vu2")));
    EXPECT_TRUE(QVVersion::fromJson(stored(text("versions/v2"))).draft);
    EXPECT_TRUE(reportLines().isEmpty());
}
