/*
 * Decides whether a draft has nothing to send by counting its document and version-user records
 * whose status is neither removed nor unchanged.
 */
#include "sendrefusal.h"

#include <algorithm>
#include <db_schema/changestatus.h>

namespace {

bool changed(qint64 status)
{
    return status != ChangeStatus::removed && status != ChangeStatus::unchanged;
}

} // namespace

bool SendRefusal::refuses(const QList<QVVersionDocument> &documents,
                          const QList<QVVersionUser> &versionUsers)
{
    // Exactly one version-user record refuses without checking whose it is or its status. An empty
    // user list falls through to the counts.
    if (documents.isEmpty() || versionUsers.size() == 1)
        return true;
    const auto changedDocuments =
        std::count_if(documents.cbegin(), documents.cend(),
                      [](const QVVersionDocument &document) { return changed(document.status); });
    const auto changedUsers =
        std::count_if(versionUsers.cbegin(), versionUsers.cend(),
                      [](const QVVersionUser &record) { return changed(record.status); });
    return changedDocuments == 0 && changedUsers == 0;
}
