#pragma once

#include <QString>

/// One recipient line of a version in the case summary: "name - statusText".
struct VersionUserSummary
{
    QString name;
    QString statusText;

    friend bool operator==(const VersionUserSummary &, const VersionUserSummary &) = default;
};
