/*
 * Builds a Windows icon file in memory. Each image becomes one blob: a PNG for widths of 256 or
 * more, otherwise a 40-byte bitmap header, bottom-up 32-bit pixels and a 1-bit AND mask. encode
 * then writes a 6-byte header, one 16-byte directory entry per image giving that blob's byte size
 * and offset, and the blobs themselves in the same order. All multi-byte fields are little-endian
 * through QDataStream.
 */
#include "icofile.h"

#include <QBuffer>
#include <QDataStream>

namespace {

QByteArray dibEntry(const QImage &source)
{
    // Non-premultiplied ARGB32 makes each scanline an array of QRgb with straight colour values
    // for qRed and the others.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const int width = image.width(), height = image.height();
    // Each mask row holds one bit per pixel, padded to a multiple of 4 bytes: width 16 gives (16 +
    // 31) / 32 * 4 = 4 bytes, and width 48 gives 8.
    const int maskStride = ((width + 31) / 32) * 4;
    // The info header gives its size 40, the width, twice the height (colour rows plus mask rows),
    // 1 plane, 32 bits, no compression, and the pixel byte count. For 16 x 16 that count is 1024 +
    // 64 = 1088. Resolution and palette counts are zero.
    out << quint32(40) << qint32(width) << qint32(height * 2) << quint16(1) << quint16(32)
        << quint32(0) << quint32(width * height * 4 + maskStride * height) << qint32(0) << qint32(0)
        << quint32(0) << quint32(0);
    // Rows go from last to first because the bitmap is stored bottom-up, and each pixel is written
    // as blue, green, red, alpha.
    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                << quint8(qAlpha(line[x]));
    }
    // The AND mask: set where the image is fully transparent.
    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            // Pixel x sets a bit in byte x / 8, most significant bit first: x = 10 sets 0x20 in
            // byte 1.
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.writeRawData(row.constData(), row.size());
    }
    return bytes;
}

QByteArray pngEntry(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded through a QBuffer that writes straight into bytes.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QByteArray IcoFile::encode(const QList<QImage> &images)
{
    QList<QByteArray> entries;
    for (const QImage &image : images)
        entries.append(image.width() >= 256 ? pngEntry(image) : dibEntry(image));

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The header holds a reserved zero, type 1 for an icon, and the image count.
    out << quint16(0) << quint16(1) << quint16(images.size());
    // The first blob starts after the header and the directory: with 3 images that is 6 + 3 * 16 =
    // 54.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage &image = images.at(i);
        // The one-byte width and height store 256 as 0. Colour count and reserved are 0, then come
        // 1 plane, 32 bits, the blob's size and its offset.
        out << quint8(image.width() >= 256 ? 0 : image.width())
            << quint8(image.height() >= 256 ? 0 : image.height()) << quint8(0) << quint8(0)
            << quint16(1) << quint16(32) << quint32(entries.at(i).size()) << offset;
        // Each blob starts right where the previous one ends, matching the order in which the
        // blobs are written below.
        offset += quint32(entries.at(i).size());
    }
    for (const QByteArray &entry : entries)
        out.writeRawData(entry.constData(), int(entry.size()));
    return file;
}
