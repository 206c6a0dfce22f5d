#pragma once

#include <QString>

/// Where the module's asset folder lies, and the file of one asset in it.
///
/// Asset names are the application's own, relative and with forward slashes, as in
/// "assets/language/en.json". The folder defaults to "virell_assets" beside the file of the
/// module that holds this code (data/virell_assets beside data/app.so); the entry routine or a
/// test may set it explicitly.
class Assets
{
public:
    static QString root();
    /// Replaces the asset folder; an empty text restores the default.
    static void setRoot(const QString &folder);
    /// The file of the named asset, or an empty text when the name could leave the asset folder
    /// (absolute, or with a ".." part).
    static QString path(const QString &assetName);
};
