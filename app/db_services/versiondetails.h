#pragma once

#include <QList>
#include <db_schema/qvuser.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>

/// What the version pane loads for a list of versions: the users who take part (each once, in
/// order of first appearance), their version-user records and the versions' document records.
struct VersionDetails
{
    QList<QVUser> users;
    QList<QVVersionUser> versionUsers;
    QList<QVVersionDocument> versionDocuments;
};
