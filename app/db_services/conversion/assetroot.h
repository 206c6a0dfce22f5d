#pragma once

#include <QString>

/// The folder the application's asset files ("assets/json/...", "assets/language/...") are
/// read from: "data/virell_assets" beside the executable unless set otherwise (tests point it
/// at a folder of their own).
class AssetRoot
{
public:
    static QString path();
    /// Replaces the folder; an empty path restores the default.
    static void setPath(const QString &path);
    /// The asset at relativePath ("assets/json/cloudconvert.json") under the folder.
    static QString filePath(const QString &relativePath);
};
