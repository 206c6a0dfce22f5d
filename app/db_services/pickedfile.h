#pragma once

#include <QString>

/// A file the user picked in the file dialog: its name with extension and without folder, its
/// full path and its size in bytes as the dialog reported it.
struct PickedFile
{
    QString name;
    QString path;
    qint64 size = 0;
};
