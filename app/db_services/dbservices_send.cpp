/*
 * Publishes a draft version in a fixed order. First, records that were added and then removed in
 * the draft are deleted. The remaining users then fill the version's and the case's participant
 * lists. Each added or modified document is packed, uploaded through uploadFileAt and given its
 * storage reference. Finally the users, the version and the case are marked as sent. Every write
 * shares one timestamp, and the case lock taken when the draft was started is released by the last
 * write, so a failure partway leaves the version a draft and the case locked.
 */
#include "dbservices.h"
#include "documentcache.h"
#include "servicesupport_p.h"

#include <QFile>
#include <QFileInfo>
#include <client/database/firestore.h>
#include <db_schema/changestatus.h>
#include <db_services/clock/clock.h>
#include <db_services/container/documentcachepath.h>

using namespace services_p;
using qv::Value;
using qv::ValueMap;
using qv::services::DocumentCachePath;

namespace {

const QString casesCollection = QStringLiteral("cases");
const QString versionsCollection = QStringLiteral("versions");
const QString versionUsersCollection = QStringLiteral("versionusers");
const QString versionDocumentsCollection = QStringLiteral("versiondocuments");

/// Added in the draft and removed again: such a record never reaches the recipients.
template<typename Record>
bool addedAndRemoved(const Record &record)
{
    // Example: a user added to the draft (orgStatus added) and later dropped (status removed)
    // matches, while a user carried over from the last version (orgStatus unchanged) and then
    // removed does not, and stays as a removed record.
    return record.status == ChangeStatus::removed && record.orgStatus == ChangeStatus::added;
}

// Keeps the list free of duplicates: appending "b" to [a, b] leaves it unchanged.
void appendMissing(QStringList &list, const QString &id)
{
    if (!list.contains(id))
        list.append(id);
}

} // namespace

QCoro::Task<bool> DBServices::sendVersion(QVCase qvCase, QVVersion version,
                                          QList<QVVersionUser> versionUsers,
                                          QList<QVVersionDocument> versionDocuments,
                                          QString appDirectory)
{
    // One instant for every time this send writes, so that the version, the case, the
    // documents and the sender's record agree on when it was published.
    const qv::Timestamp now = Clock::now();

    // Outside the failure handler: a record that cannot be dropped ends the call with that
    // failure.
    QList<QVVersionUser> keptUsers;
    for (const QVVersionUser &versionUser : versionUsers) {
        if (addedAndRemoved(versionUser))
            co_await m_database->collection(versionUsersCollection).doc(versionUser.id).remove();
        else
            keptUsers.append(versionUser);
    }

    // Example: kept users a and b with a as sender turn version participants [a] into [a, b], and
    // case participants [a, c] into [a, c, b].
    bool hasSender = false;
    for (const QVVersionUser &versionUser : std::as_const(keptUsers)) {
        appendMissing(version.participants, versionUser.userId);
        hasSender = hasSender || versionUser.sender;
    }
    for (const QString &participant : std::as_const(version.participants))
        appendMissing(qvCase.participants, participant);
    // Without a sender among the kept records nothing is published, although the removals above
    // have already been made.
    if (!hasSender)
        co_return false;

    FailureReport report(QStringLiteral("sendVersion"), caughtIn("sendVersion"));
    report.addCustomKey(QStringLiteral("Version name"), version.name)
        .addCustomKey(QStringLiteral("VersionId"), version.versionId);
    try {
        for (const QVVersionDocument &document : std::as_const(versionDocuments)) {
            auto stored =
                m_database->collection(versionDocumentsCollection).doc(document.versionDocumentId);
            // A document added and removed in the same draft needs no upload, so its record and
            // its cached copy are deleted and it gets no reference.
            if (addedAndRemoved(document)) {
                co_await stored.remove();
                DocumentCache::removeFile(
                    DocumentCache::filePath(appDirectory, qvCase.caseId, version.versionId,
                                            document.versionDocumentId, document.extension));
                continue;
            }
            // Unchanged documents keep the reference carried over from an earlier version, and
            // removed ones are not uploaded.
            if (document.status != ChangeStatus::added && document.status != ChangeStatus::modified)
                continue;

            // Packs the cached plain file into an encrypted container and uploads it, and the
            // returned storage path becomes the record's reference.
            const QString reference = co_await uploadFileAt(appDirectory, qvCase.caseId,
                                                            version.versionId, document, now);
            ValueMap changes;
            changes.insert(QStringLiteral("reference"), reference);
            changes.insert(QStringLiteral("lastUpdated"), now);
            // A modified document keeps its original creation time, and only a newly added one
            // takes the send time.
            changes.insert(QStringLiteral("created"),
                           document.status == ChangeStatus::added ? now : document.created);
            co_await stored.update(changes);

            // The container left beside the cached file by the upload is deleted, and failing to
            // delete it ends the send through the catch below.
            const QString containerFile = DocumentCachePath::containerPath(
                DocumentCache::filePath(appDirectory, qvCase.caseId, version.versionId,
                                        document.versionDocumentId, document.extension));
            if (QFileInfo::exists(containerFile) && !QFile::remove(containerFile))
                throw ServiceError(QStringLiteral("Could not delete %1").arg(containerFile));
        }

        for (const QVVersionUser &versionUser : std::as_const(keptUsers)) {
            ValueMap changes;
            // The sender's own record is marked read and received now; everyone else gets read
            // false, which is what the unread-case query matches.
            if (versionUser.sender) {
                changes.insert(QStringLiteral("received"), now);
                changes.insert(QStringLiteral("read"), true);
            } else {
                changes.insert(QStringLiteral("read"), false);
            }
            co_await m_database->collection(versionUsersCollection)
                .doc(versionUser.id)
                .update(changes);
        }

        // Written only after every document has its reference, so a failed upload leaves the
        // version a draft.
        ValueMap published;
        published.insert(QStringLiteral("published"), now);
        published.insert(QStringLiteral("draft"), false);
        published.insert(QStringLiteral("participants"), version.participants);
        co_await m_database->collection(versionsCollection)
            .doc(version.versionId)
            .update(published);

        ValueMap updatedCase;
        updatedCase.insert(QStringLiteral("updated"), now);
        // lastVersion is what the next new version copies its users and documents from, and
        // unlocking ends the lock taken when the draft was started.
        updatedCase.insert(QStringLiteral("lastVersion"), version.versionId);
        updatedCase.insert(QStringLiteral("participants"), qvCase.participants);
        updatedCase.insert(QStringLiteral("locked"), false);
        co_await m_database->collection(casesCollection).doc(qvCase.caseId).update(updatedCase);
        co_return true;
    } catch (...) {
        // Any failure is reported and the call returns false, and writes already made stay in
        // place.
        report.send(currentErrorText());
    }
    co_return false;
}
