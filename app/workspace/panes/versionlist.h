#pragma once

#include <QList>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_services/versiondetails.h>

/// The version pane's list after a details load: the versions it shows and the three lists it
/// keeps in the workspace state.
struct VersionList
{
    QList<QVVersion> versions;
    QList<QVUser> knownUsers;
    QList<QVVersionUser> versionUsers;
    QList<QVVersionDocument> versionDocuments;

    /// Newest publication first; equal times keep the query's order.
    static QList<QVVersion> sortedNewestFirst(QList<QVVersion> versions);

    /// Applies a details load to the sorted versions for user: the known users (the user
    /// alone when the load found nobody), and without every version in which the user's own
    /// record is removed, that record leaving versionUsers too. Other users' removed records
    /// stay.
    static VersionList fromDetails(const QList<QVVersion> &sortedVersions, VersionDetails details,
                                   const QVUser &user);
};
