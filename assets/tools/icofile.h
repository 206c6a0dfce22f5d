#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

/// Writes a Windows icon file holding several images: 32-bit images with an AND mask for the
/// small sizes and a PNG image for 256 x 256, as Windows expects of a multi-size icon.
class IcoFile
{
public:
    static QByteArray encode(const QList<QImage> &images);
};
