#pragma once

#include <QString>

/// One document line of a version in the case summary: "name - statusText", the name with
/// its extension.
struct VersionDocSummary
{
    QString name;
    QString statusText;

    friend bool operator==(const VersionDocSummary &, const VersionDocSummary &) = default;
};
