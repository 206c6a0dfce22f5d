/*
 * Manages a case's versions in the database: starting a draft, recording per-user and per-document
 * state, editing, deleting and querying. newVersion locks the case and copies the last version's
 * users and documents into a fresh draft; sendVersion later publishes it and unlocks the case, and
 * deleteVersion also unlocks. Version users carry a status and an orgStatus: removing a user
 * changes only status, and undeleting copies orgStatus back. Queries report failures and return
 * empty results, so an empty list can mean either nothing found or an error.
 */
#include "dbservices.h"
#include "documentcache.h"
#include "servicesupport_p.h"

#include <algorithm>
#include <client/database/firestore.h>
#include <client/storage/storage.h>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_services/clock/clock.h>

using namespace services_p;
using qv::Value;
using qv::ValueMap;

namespace {
const QString casesCollection = QStringLiteral("cases");
const QString versionsCollection = QStringLiteral("versions");
const QString versionUsersCollection = QStringLiteral("versionusers");
const QString versionDocumentsCollection = QStringLiteral("versiondocuments");
} // namespace

QCoro::Task<bool> DBServices::newVersion(QString userId, QString authorName, QVCase qvCase)
{
    FailureReport report(QStringLiteral("newVersion"), caughtIn("newVersion"));
    report.setUserIdentifier(userId)
        .addCustomKey(QStringLiteral("caseId"), qvCase.caseId)
        .addCustomKey(QStringLiteral("case name"), qvCase.name);
    try {
        // The lock is taken first and stays set if a later step fails; sendVersion and
        // deleteVersion are what clear it.
        ValueMap lock;
        lock.insert(QStringLiteral("locked"), true);
        lock.insert(QStringLiteral("lockOwner"), authorName);
        co_await m_database->collection(casesCollection).doc(qvCase.caseId).update(lock);

        // doc() without an id gives a new reference with a generated id, which becomes the
        // versionId before anything is written.
        auto versionDocument = m_database->collection(versionsCollection).doc();
        QVVersion version;
        version.versionId = versionDocument.id();
        version.caseId = qvCase.caseId;
        version.published = Clock::now();
        version.name = authorName;
        version.keywords = splitAtBlanks(authorName);
        version.draft = true;
        // Only the author at first; sendVersion adds every kept user when the version is sent.
        version.participants = QStringList{userId};
        const ValueMap storedVersion = version.toJson();
        co_await versionDocument.set(storedVersion);

        // noneMarker in lastVersion means the case has no earlier version, so the author alone is
        // added, as sender, with status added and already read.
        if (qvCase.lastVersion == noneMarker) {
            // Started without waiting: the record reports its own failure.
            newVersionUser(userId, qvCase.caseId, version.versionId, true, ChangeStatus::added,
                           true);
            co_return true;
        }

        const QList<QVVersionUser> lastUsers =
            co_await findManyVersionUsersByVersion(qvCase.lastVersion);
        // Every user not removed in the last version is copied as unchanged, and the sender flag
        // goes to the record whose userId matches the author; sendVersion needs such a sender
        // record to publish.
        for (const QVVersionUser &lastUser : lastUsers) {
            if (lastUser.status == ChangeStatus::removed)
                continue;
            newVersionUser(lastUser.userId, qvCase.caseId, version.versionId,
                           lastUser.userId == userId, ChangeStatus::unchanged, true);
        }

        const QList<QVVersionDocument> lastDocuments =
            co_await findManyVersionDocuments(qvCase.lastVersion);
        // Copies keep the last version's reference, size and extension but get a new id, the new
        // version, the current time and unchanged status, so sendVersion does not upload them
        // again.
        for (const QVVersionDocument &lastDocument : lastDocuments) {
            if (lastDocument.status == ChangeStatus::removed)
                continue;
            auto target = m_database->collection(versionDocumentsCollection).doc();
            QVVersionDocument carried = lastDocument;
            carried.versionDocumentId = target.id();
            carried.caseId = qvCase.caseId;
            carried.versionId = version.versionId;
            carried.created = Clock::now();
            carried.status = ChangeStatus::unchanged;
            carried.orgStatus = ChangeStatus::unchanged;
            const ValueMap stored = carried.toJson();
            co_await target.set(stored);
        }
        co_return true;
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return false;
}

QCoro::Task<> DBServices::newVersionUser(QString userId, QString caseId, QString versionId,
                                         bool sender, qint64 status, bool read)
{
    FailureReport report(QStringLiteral("newVersionUser"), caughtIn("newVersionUser"));
    report.setUserIdentifier(userId)
        .addCustomKey(QStringLiteral("caseId"), caseId)
        .addCustomKey(QStringLiteral("versionId"), versionId);
    try {
        // An empty id is reported through the catch below and nothing is written.
        if (userId.isEmpty() || versionId.isEmpty())
            throw ServiceError(QStringLiteral("Sender ID or Version ID cannot be empty"));
        auto document = m_database->collection(versionUsersCollection).doc();
        QVVersionUser versionUser;
        versionUser.id = document.id();
        versionUser.userId = userId;
        versionUser.caseId = caseId;
        versionUser.versionId = versionId;
        versionUser.sender = sender;
        versionUser.received = Clock::now();
        versionUser.read = read;
        // orgStatus starts equal to status; undeleteVersionUser restores it, and sendVersion
        // checks it to find records added and then removed.
        versionUser.status = status;
        versionUser.orgStatus = status;
        const ValueMap stored = versionUser.toJson();
        co_await document.set(stored);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<> DBServices::updateVersion(QVVersion version)
{
    FailureReport report(QStringLiteral("updateVersion"), caughtIn("updateVersion"));
    report.addCustomKey(QStringLiteral("versionId"), version.versionId);
    try {
        // Only the note and participants are written, and other fields of the version keep their
        // stored values.
        ValueMap changes;
        changes.insert(QStringLiteral("note"), version.note);
        changes.insert(QStringLiteral("participants"), version.participants);
        co_await m_database->collection(versionsCollection).doc(version.versionId).update(changes);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<> DBServices::deleteVersion(QString caseId, QVVersion version, QString appDirectory)
{
    FailureReport report(QStringLiteral("deleteVersion"), caughtIn("deleteVersion"));
    report.addCustomKey(QStringLiteral("caseId"), caseId)
        .addCustomKey(QStringLiteral("versionId"), version.versionId);
    try {
        const QList<QVVersionUser> versionUsers =
            co_await findManyVersionUsersByVersion(version.versionId);
        for (const QVVersionUser &versionUser : versionUsers)
            co_await m_database->collection(versionUsersCollection).doc(versionUser.id).remove();

        const QList<QVVersionDocument> documents =
            co_await findManyVersionDocuments(version.versionId);
        for (const QVVersionDocument &document : documents) {
            // Only documents added or modified in a sent version have an uploaded object of their
            // own, since unchanged ones point at an earlier version's object and a draft has not
            // been sent.
            const bool uploaded =
                document.status == ChangeStatus::added || document.status == ChangeStatus::modified;
            if (!version.draft && uploaded)
                co_await qv::client::Storage::instance().deleteObject(document.reference);
            co_await m_database->collection(versionDocumentsCollection)
                .doc(document.versionDocumentId)
                .remove();
        }

        // The version record goes after its users and documents, then the local cache folder, and
        // the case is unlocked last; a failure along the way skips the remaining steps, including
        // the unlock.
        co_await m_database->collection(versionsCollection).doc(version.versionId).remove();
        co_await DocumentCache::removeFolder(
            DocumentCache::versionFolder(appDirectory, caseId, version.versionId));

        ValueMap unlock;
        unlock.insert(QStringLiteral("locked"), false);
        co_await m_database->collection(casesCollection).doc(caseId).update(unlock);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<QList<QVVersion>> DBServices::findManyVersionsBycaseId(QString caseId)
{
    FailureReport report(QStringLiteral("findManyVersionsBycaseId"),
                         caughtIn("findManyVersionsBycaseId"));
    report.addCustomKey(QStringLiteral("CaseId"), caseId);
    try {
        const auto query = m_database->collection(versionsCollection)
                               .whereEqualTo(QStringLiteral("caseId"), caseId);
        const auto snapshot = co_await query.get();
        co_return readAll<QVVersion>(snapshot);
    } catch (...) {
        report.send(currentErrorText());
    }
    // An empty result here can also mean the query failed, and that failure has already been
    // reported.
    co_return QList<QVVersion>();
}

QCoro::Task<QList<QVVersionUser>> DBServices::findManyVersionUsersByVersion(QString versionId)
{
    FailureReport report(QStringLiteral("findManyVersionUsersByVersion"),
                         caughtIn("findManyVersionUsersByVersion"));
    report.addCustomKey(QStringLiteral("VersionId"), versionId);
    try {
        const auto query = m_database->collection(versionUsersCollection)
                               .whereEqualTo(QStringLiteral("versionId"), versionId);
        const auto snapshot = co_await query.get();
        co_return readAll<QVVersionUser>(snapshot);
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return QList<QVVersionUser>();
}

QCoro::Task<VersionDetails> DBServices::getVersionDetails(QList<QVVersion> versions)
{
    VersionDetails details;
    // Documents and users of all given versions are appended in version order.
    for (const QVVersion &version : versions) {
        details.versionDocuments += co_await findManyVersionDocuments(version.versionId);
        details.versionUsers += co_await findManyVersionUsersByVersion(version.versionId);
    }
    // Users are deduplicated by userId with a linear scan over those already fetched, and ids
    // without a stored user document are skipped.
    for (const QVVersionUser &versionUser : std::as_const(details.versionUsers)) {
        const bool known =
            std::any_of(details.users.cbegin(), details.users.cend(),
                        [&](const QVUser &user) { return user.userId == versionUser.userId; });
        if (known)
            continue;
        const auto snapshot = co_await findOneById(QStringLiteral("users"), versionUser.userId);
        if (!snapshot || !snapshot->exists())
            continue;
        details.users.append(QVUser::fromJson(snapshot->data()));
    }
    co_return details;
}

QCoro::Task<> DBServices::deleteVersionUser(QVVersionUser versionUser)
{
    FailureReport report(QStringLiteral("deleteVersionUser"), caughtIn("deleteVersionUser"));
    report.setUserIdentifier(versionUser.id);
    try {
        ValueMap changes;
        // A soft removal: status becomes removed while orgStatus keeps the original, so
        // undeleteVersionUser can restore it and sendVersion can spot records added in the draft.
        changes.insert(QStringLiteral("status"), ChangeStatus::removed);
        co_await m_database->collection(versionUsersCollection).doc(versionUser.id).update(changes);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<> DBServices::undeleteVersionUser(QVVersionUser versionUser)
{
    FailureReport report(QStringLiteral("UundeleteVersionUser"), caughtIn("undeleteVersionUser"));
    report.setUserIdentifier(versionUser.id);
    try {
        ValueMap changes;
        // Restores the status the record had when created, for example unchanged for a
        // carried-over user or added for one added to the draft.
        changes.insert(QStringLiteral("status"), versionUser.orgStatus);
        co_await m_database->collection(versionUsersCollection).doc(versionUser.id).update(changes);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<> DBServices::versionRead(QVVersionUser versionUser)
{
    FailureReport report(QStringLiteral("versionRead"), caughtIn("versionRead"));
    report.setUserIdentifier(versionUser.id);
    try {
        ValueMap changes;
        changes.insert(QStringLiteral("read"), true);
        // received is overwritten with the time of reading.
        changes.insert(QStringLiteral("received"), Clock::now());
        co_await m_database->collection(versionUsersCollection).doc(versionUser.id).update(changes);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<QStringList> DBServices::getListOfunreadCases(QString userId)
{
    FailureReport report(QStringLiteral("getListOfunreadCases"), caughtIn("getListOfunreadCases"));
    report.setUserIdentifier(userId);
    try {
        const auto query = m_database->collection(versionUsersCollection)
                               .whereEqualTo(QStringLiteral("userId"), userId)
                               .whereEqualTo(QStringLiteral("read"), false);
        const auto snapshot = co_await query.get();
        const QList<QVVersionUser> records = readAll<QVVersionUser>(snapshot);
        QStringList caseIds;
        // Removed records are skipped, and a case is listed once per unread record, so the same id
        // can appear more than once.
        for (const QVVersionUser &record : records)
            if (record.status != ChangeStatus::removed)
                caseIds.append(record.caseId);
        co_return caseIds;
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return QStringList();
}
