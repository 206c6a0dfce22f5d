/*
 * Adds up document counts and stored sizes for a version, a case and a user, walking from cases to
 * versions to documents with one awaited query at a time.
 */
#include "dbservices.h"

#include <db_schema/changestatus.h>

QCoro::Task<VersionInfo> DBServices::getVersionInfo(QVVersion version)
{
    VersionInfo info;
    const QList<QVVersionDocument> documents = co_await findManyVersionDocuments(version.versionId);
    info.documents = documents.size();
    // Only added or modified documents add to the size, so a document carried unchanged into later
    // versions is not counted again. Example: added 10, unchanged 20 and modified 5 give documents
    // 3 and size 15.
    for (const QVVersionDocument &document : documents)
        if (document.status == ChangeStatus::added || document.status == ChangeStatus::modified)
            info.size += document.size;
    const QList<QVVersionUser> users = co_await findManyVersionUsersByVersion(version.versionId);
    info.users = users.size();
    co_return info;
}

QCoro::Task<CaseInfo> DBServices::getCaseInfo(QString caseId)
{
    CaseInfo info;
    const QList<QVVersion> versions = co_await findManyVersionsBycaseId(caseId);
    for (const QVVersion &version : versions) {
        const VersionInfo versionInfo = co_await getVersionInfo(version);
        info.size += versionInfo.size;
    }
    co_return info;
}

QCoro::Task<QVUserInfo> DBServices::getUserInfo(QString userId)
{
    QVUserInfo info;
    const QList<QVCase> cases = co_await findManyCasesOwnedByUser(userId);
    info.cases = cases.size();
    for (const QVCase &qvCase : cases) {
        const CaseInfo caseInfo = co_await getCaseInfo(qvCase.caseId);
        info.size += caseInfo.size;
    }
    co_return info;
}
