// Draws the application's images into an asset folder: the logo, also at the height of the
// application bars, and the three tray icons (unread, nothing unread on a dark and on a light
// taskbar).
#include "emblem.h"
#include "icofile.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

namespace {

bool writeIcon(const QString &path, const Emblem::Colours &colours)
{
    QList<QImage> images;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 256})
        images.append(Emblem::render(size, colours));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(IcoFile::encode(images)) > 0;
}

bool writeLogo(const QString &path)
{
    const QColor green = QColor::fromRgba(0xFF03F59D);
    const QColor purple = QColor::fromRgba(0xFF5610D4);
    QImage image(520, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Emblem::paint(painter, QRectF(4, 4, 120, 120), {green, green.darker(140), purple, {}});
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(84);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::PercentageSpacing, 98);
    painter.setFont(font);
    painter.setPen(green);
    painter.drawText(QRectF(140, 0, 376, 128), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("quorvel"));
    painter.end();
    return image.save(path, "PNG");
}

// The logo at the height the application bars show it, scaled from the stored large logo as the
// bars would scale it: a bar then reads a few kilobytes instead of decoding and scaling the
// large image each time it is built.
bool writeBarLogo(const QString &logoPath, const QString &path)
{
    constexpr int barLogoHeight = 40;
    const QImage logo(logoPath);
    if (logo.isNull())
        return false;
    return logo.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaledToHeight(barLogoHeight, Qt::SmoothTransformation)
        .save(path, "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: quorvel_assetgen <images folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;
    const QColor teal = QColor::fromRgba(0xFF0D9488);
    const QColor green = QColor::fromRgba(0xFF03F59D);
    const QColor grey = QColor::fromRgba(0xFF5F6368);
    bool ok = writeLogo(folder.filePath(QStringLiteral("logo.png")));
    ok = ok && writeBarLogo(folder.filePath(QStringLiteral("logo.png")),
                            folder.filePath(QStringLiteral("barlogo.png")));
    ok = writeIcon(folder.filePath(QStringLiteral("tealTray.ico")),
                   {teal, teal.lighter(150), Qt::white, green}) &&
         ok;
    ok = writeIcon(folder.filePath(QStringLiteral("whiteTray.ico")),
                   {Qt::white, QColor(0xC8, 0xC8, 0xC8), QColor(0x20, 0x20, 0x20), {}}) &&
         ok;
    ok = writeIcon(folder.filePath(QStringLiteral("greyTray.ico")),
                   {grey, grey.lighter(160), Qt::white, {}}) &&
         ok;
    return ok ? 0 : 1;
}
