#pragma once

#include <QList>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>

/// Whether a draft may be sent, judged on its own document and version-user records (the
/// sender's included).
class SendRefusal
{
public:
    /// True when the draft has no document record, when its only version-user record is the
    /// sender's, or when nothing was added or modified (every record removed or unchanged).
    static bool refuses(const QList<QVVersionDocument> &documents,
                        const QList<QVVersionUser> &versionUsers);
};
