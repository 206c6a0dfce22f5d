/*
 * Manages case records in the "cases" collection: creating, updating, unlocking, deleting, handing
 * over ownership and listing owned cases. Ownership is positional: the first entry of participants
 * is the owner, so newCase, changeOwnership and findManyCasesOwnedByUser all read or write index
 * 0. deleteCase and changeOwnership drive the version operations, awaiting each call before the
 * next. Most operations report their failures and return a neutral result; unlockCase and
 * changeOwnership let their own failures reach the caller.
 */
#include "dbservices.h"
#include "documentcache.h"
#include "servicesupport_p.h"

#include <client/database/firestore.h>
#include <db_schema/nonemarker.h>
#include <db_services/clock/clock.h>

using namespace services_p;
using qv::Value;
using qv::ValueMap;

namespace {
const QString casesCollection = QStringLiteral("cases");
}

QCoro::Task<std::optional<QVCase>> DBServices::newCase(QString name, QStringList participants)
{
    FailureReport report(QStringLiteral("newCase"), caughtIn("newCase"));
    // The owner is the first participant, so the report names the owner; an empty list leaves the
    // report without a user identifier.
    if (!participants.isEmpty())
        report.setUserIdentifier(participants.first());
    const QStringList keywords = splitAtBlanks(name);
    try {
        auto document = m_database->collection(casesCollection).doc();
        QVCase qvCase;
        // The new document's id is stored as caseId before anything is written, so the record
        // names itself; deleteCase later relies on that field matching the document id.
        qvCase.caseId = document.id();
        qvCase.lastVersion = noneMarker;
        qvCase.name = name;
        // Keywords come from splitting the name at blanks, so a search word has to equal a whole
        // word of the name.
        qvCase.keywords = keywords;
        // created and updated are read from the clock one after the other, so they can differ
        // slightly.
        qvCase.created = Clock::now();
        qvCase.updated = Clock::now();
        qvCase.open = true;
        qvCase.locked = false;
        qvCase.lockOwner = noneMarker;
        qvCase.participants = participants;
        const ValueMap stored = qvCase.toJson();
        co_await document.set(stored);
        co_return qvCase;
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return std::nullopt;
}

// Only name, open and participants are sent; keywords, lock fields and timestamps keep their
// stored values.
QCoro::Task<> DBServices::updateCase(QVCase qvCase)
{
    FailureReport report(QStringLiteral("updateCaseName"), caughtIn("updateCase"));
    report.addCustomKey(QStringLiteral("caseId"), qvCase.caseId);
    try {
        ValueMap changes;
        changes.insert(QStringLiteral("name"), qvCase.name);
        changes.insert(QStringLiteral("open"), qvCase.open);
        changes.insert(QStringLiteral("participants"), qvCase.participants);
        co_await m_database->collection(casesCollection).doc(qvCase.caseId).update(changes);
    } catch (...) {
        report.send(currentErrorText());
    }
}

// Only the locked flag is written, and lockOwner keeps its value. There is no handler, so a
// missing document or a failed write throws to the caller.
QCoro::Task<> DBServices::unlockCase(QString caseId)
{
    ValueMap changes;
    changes.insert(QStringLiteral("locked"), false);
    co_await m_database->collection(casesCollection).doc(caseId).update(changes);
}

QCoro::Task<> DBServices::deleteCase(QString caseId, QString appDirectory)
{
    FailureReport report(QStringLiteral("deleteCase"), caughtIn("deleteCase"));
    report.addCustomKey(QStringLiteral("caseId"), caseId);
    try {
        // The id names a folder under the cache root: only a case record stored under that
        // very id vouches for it, never a name that a record's field happens to carry.
        const QString folder = DocumentCache::caseFolder(appDirectory, caseId);
        const qv::client::DocumentSnapshot stored =
            co_await m_database->collection(casesCollection).doc(caseId).get();
        // A missing document, or one whose caseId field differs from the id, stops the call before
        // anything is deleted; the thrown error is reported by the handler below.
        if (!stored.exists() || stored.data().value(QStringLiteral("caseId")) != Value(caseId))
            throw ServiceError(QStringLiteral("No case is stored under the id %1").arg(caseId));
        // Versions are deleted one at a time in query order. The case record and its cache folder
        // go last, after the versions.
        const QList<QVVersion> versions = co_await findManyVersionsBycaseId(caseId);
        for (const QVVersion &version : versions)
            co_await deleteVersion(caseId, version, appDirectory);
        co_await m_database->collection(casesCollection).doc(caseId).remove();
        co_await DocumentCache::removeFolder(folder);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<> DBServices::changeOwnership(QVCase qvCase, QVUser newOwner)
{
    QStringList &participants = qvCase.participants;
    // Thrown to the caller without a report, before any write.
    if (participants.isEmpty())
        throw ServiceError(QStringLiteral("The case %1 has no owner").arg(qvCase.caseId));
    const QString oldOwner = participants.first();
    const QString newOwnerId = newOwner.userId;

    // The search starts at index 1, so the old owner's slot is never matched. For example, [A,B,C]
    // handed to C becomes [C,B,A], and handed to D, who is not a participant, becomes [D,B,C,A].
    qsizetype position = -1;
    for (qsizetype i = 1; i < participants.size(); ++i)
        if (participants.at(i) == newOwnerId)
            position = i;
    if (position < 0)
        participants.append(oldOwner);
    else
        participants[position] = oldOwner;
    participants[0] = newOwnerId;

    // updateCase reports its own failure, so the version loop still runs when the case write
    // failed.
    co_await updateCase(qvCase);

    const QList<QVVersion> versions = co_await findManyVersionsBycaseId(qvCase.caseId);
    for (QVVersion version : versions) {
        const bool hasNewOwner = version.participants.contains(newOwnerId);
        const bool hasOldOwner = version.participants.contains(oldOwner);
        // A version is touched only if the old owner is in it and the new owner is not. The new
        // owner then gets one record for each of the old owner's records, with the same status,
        // marked as neither sender nor read.
        if (!hasOldOwner || hasNewOwner)
            continue;
        version.participants.append(newOwnerId);
        co_await updateVersion(version);
        const QList<QVVersionUser> versionUsers =
            co_await findManyVersionUsersByVersion(version.versionId);
        for (const QVVersionUser &versionUser : versionUsers) {
            if (versionUser.userId != oldOwner)
                continue;
            co_await newVersionUser(newOwnerId, qvCase.caseId, version.versionId, false,
                                    versionUser.status, false);
        }
    }
}

QCoro::Task<QList<QVCase>> DBServices::findManyCasesOwnedByUser(QString userId)
{
    FailureReport report(QStringLiteral("findManyCasesOwnedByUser"),
                         caughtIn("findManyCasesOwnedByUser"));
    report.setUserIdentifier(userId);
    try {
        // The query can only test membership, so cases where the user is any participant come
        // back; ownership is filtered here by index 0. There is no open filter, so both active and
        // archived cases are returned.
        const auto query = m_database->collection(casesCollection)
                               .whereArrayContains(QStringLiteral("participants"), userId);
        const auto snapshot = co_await query.get();
        const QList<QVCase> cases = readAll<QVCase>(snapshot);
        QList<QVCase> owned;
        for (const QVCase &qvCase : cases)
            if (!qvCase.participants.isEmpty() && qvCase.participants.first() == userId)
                owned.append(qvCase);
        co_return owned;
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return QList<QVCase>();
}
