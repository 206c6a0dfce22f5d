#pragma once

#include <QtGlobal>

/// The stored bytes of a version, the number of its document records and the number of its
/// version-user records (the sender's included).
struct VersionInfo
{
    qint64 size = 0;
    qint64 documents = 0;
    qint64 users = 0;

    friend bool operator==(const VersionInfo &, const VersionInfo &) = default;
};
