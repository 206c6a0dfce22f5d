#pragma once

#include "versiondocsummary.h"
#include "versionusersummary.h"

#include <QList>
#include <QString>
#include <value/timestamp.h>

/// What the case summary says about one sent version. The two lists stay empty for a version
/// in which the reader takes no part.
struct VersionSummary
{
    /// The author's display name.
    QString senderName;
    QString note;
    qv::Timestamp published;
    QList<VersionUserSummary> recipientLines;
    QList<VersionDocSummary> documentLines;

    friend bool operator==(const VersionSummary &, const VersionSummary &) = default;
};
