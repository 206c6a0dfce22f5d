#pragma once

#include <QString>

/// A byte count scaled to its unit, "Bytes", "KB", "MB" or "GB", not rounded.
struct FileSize
{
    double size = 0;
    QString unit;

    friend bool operator==(const FileSize &, const FileSize &) = default;
};
