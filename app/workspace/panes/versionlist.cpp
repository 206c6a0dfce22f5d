/*
 * Turns a version query and its details load into the lists the version pane shows and stores.
 * sortedNewestFirst orders the versions, then fromDetails drops every version the user removed
 * themselves from and passes the other lists through.
 */
#include "versionlist.h"

#include <QSet>
#include <algorithm>
#include <db_schema/changestatus.h>

QList<QVVersion> VersionList::sortedNewestFirst(QList<QVVersion> versions)
{
    std::stable_sort(versions.begin(), versions.end(), [](const QVVersion &a, const QVVersion &b) {
        // The swapped operands make the order descending; stable_sort keeps equal publication
        // times in query order.
        return b.published < a.published;
    });
    return versions;
}

VersionList VersionList::fromDetails(const QList<QVVersion> &sortedVersions, VersionDetails details,
                                     const QVUser &user)
{
    VersionList list;
    list.knownUsers = std::move(details.users);
    // With nobody loaded, the user alone is known, so RecipientRow::build's first-user fallback
    // names the user rather than leaving the person empty.
    if (list.knownUsers.isEmpty())
        list.knownUsers.append(user);
    list.versionDocuments = std::move(details.versionDocuments);

    QSet<QString> hidden;
    // A hidden version's user record is dropped here, and the version itself in the next loop,
    // wherever it sits in the sorted list.
    for (QVVersionUser &record : details.versionUsers) {
        if (record.userId == user.userId && record.status == ChangeStatus::removed)
            hidden.insert(record.versionId);
        else
            list.versionUsers.append(std::move(record));
    }
    for (const QVVersion &version : sortedVersions) {
        if (!hidden.contains(version.versionId))
            list.versions.append(version);
    }
    return list;
}
