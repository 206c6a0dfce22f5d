#include "appfonts.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFontDatabase>
#include <QHash>
#include <QLoggingCategory>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <localisation/assets.h>

namespace {
Q_LOGGING_CATEGORY(lcFonts, "quorvel.app.fonts")

const QString latinFamily = QStringLiteral("Noto Sans");
const QString iconFamily = QStringLiteral("Font Awesome 6 Free");

QHash<QString, int> &registered()
{
    static QHash<QString, int> ids;
    return ids;
}

QStringList cjkFamilies(const QString &code)
{
    const QString korean = QStringLiteral("Noto Sans CJK KR");
    const QString japanese = QStringLiteral("Noto Sans CJK JP");
    const QString chinese = QStringLiteral("Noto Sans CJK SC");
    if (code == QLatin1String("ko"))
        return {korean, japanese, chinese};
    if (code == QLatin1String("zh"))
        return {chinese, japanese, korean};
    return {japanese, chinese, korean};
}

void mapFamilies(const QString &code)
{
    QStringList faces{latinFamily};
    faces += cjkFamilies(code);
    for (const QString &family : {AppFonts::defaultFamily(), AppFonts::regularFamily()}) {
        QFont::removeSubstitutions(family);
        QFont::insertSubstitutions(family, faces);
    }
    QFont::removeSubstitutions(AppFonts::headingFamily());
    QFont::insertSubstitutions(
        AppFonts::headingFamily(),
        QStringList{QStringLiteral("Oxygen-Sans"), QStringLiteral("Oxygen Sans"), latinFamily});
}

// The faces of text, most of the bytes; the system has its own copies of them.
bool isTextFace(const QString &asset)
{
    return asset.contains(QLatin1String("NotoSans"));
}

// Notes the outcome of one registration; false when it failed.
bool noteRegistration(const QString &asset, int id)
{
    if (id < 0) {
        qCWarning(lcFonts) << "cannot register font" << asset;
        return false;
    }
    registered().insert(asset, id);
    return true;
}

// Runs on a worker thread: the font database may be used from any thread, the registry of
// this file only from the main one, so the ids are handed back.
QList<int> addFonts(const QStringList &files)
{
    QList<int> ids;
    for (const QString &file : files)
        ids.append(QFontDatabase::addApplicationFont(file));
    return ids;
}

QCoro::Task<QStringList> registerOnWorker(QStringList assets)
{
    QStringList files;
    for (const QString &asset : std::as_const(assets))
        files.append(Assets::path(asset));
    const QList<int> ids = co_await QtConcurrent::run(addFonts, files);
    QStringList missing;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        if (!noteRegistration(assets[i], ids.value(i, -1)))
            missing.append(assets[i]);
    }
    // Text laid out with the stand-in faces takes the registered ones.
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        widget->updateGeometry();
        widget->update();
    }
    co_return missing;
}

} // namespace

QStringList AppFonts::fontAssets()
{
    return {QStringLiteral("assets/fonts/NotoSans-Regular.ttf"),
            QStringLiteral("assets/fonts/NotoSans-Bold.ttf"),
            QStringLiteral("assets/fonts/NotoSansCJK-Regular.ttc"),
            QStringLiteral("assets/fonts/NotoSansCJK-Bold.ttc"),
            QStringLiteral("assets/fonts/Oxygen-Sans-Bold.ttf"),
            QStringLiteral("assets/fonts/fa-solid-900.ttf"),
            QStringLiteral("assets/fonts/fa-regular-400.ttf")};
}

QStringList AppFonts::registerAll()
{
    QStringList missing;
    for (const QString &asset : fontAssets()) {
        if (registered().contains(asset))
            continue;
        if (!noteRegistration(asset, QFontDatabase::addApplicationFont(Assets::path(asset))))
            missing.append(asset);
    }
    mapFamilies(QStringLiteral("en"));
    return missing;
}

AppFonts::PendingFaces AppFonts::startSmallFaces()
{
    PendingFaces pending;
    QStringList files;
    for (const QString &asset : fontAssets()) {
        if (!registered().contains(asset) && !isTextFace(asset)) {
            pending.assets.append(asset);
            files.append(Assets::path(asset));
        }
    }
    pending.ids = QtConcurrent::run([files] {
        const QList<int> ids = addFonts(files);
        // The first font lookup after a registration reads the system's whole font list
        // again; done here, it is ready when the first screen lays out its text.
        QFontDatabase::families();
        return ids;
    });
    return pending;
}

QStringList AppFonts::finishSmallFaces(PendingFaces pending)
{
    QStringList missing;
    if (!pending.assets.isEmpty()) {
        const QList<int> ids = pending.ids.result();
        for (qsizetype i = 0; i < pending.assets.size(); ++i) {
            const QString &asset = pending.assets[i];
            if (!registered().contains(asset) && !noteRegistration(asset, ids.value(i, -1)))
                missing.append(asset);
        }
    }
    mapFamilies(QStringLiteral("en"));
    return missing;
}

void AppFonts::registerTextFacesInBackground(QObject *context,
                                             std::function<void(const QStringList &missing)> done)
{
    QStringList later;
    for (const QString &asset : fontAssets()) {
        if (!registered().contains(asset) && isTextFace(asset))
            later.append(asset);
    }
    QCoro::connect(registerOnWorker(later), context,
                   [done = std::move(done)](const QStringList &missing) {
                       if (done)
                           done(missing);
                   });
}

void AppFonts::applyLanguage(const QString &code)
{
    mapFamilies(code);
}

QFont AppFonts::font(const QString &family, qreal pixelSize, int weight)
{
    QFont font(family);
    // Sizes are logical pixels; a point size keeps fractions such as 12.5 (96 dpi = 72 pt).
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont AppFonts::iconFont(IconStyle style, int pixelSize)
{
    QFont font(iconFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(style == IconStyle::Solid ? QFont::Black : QFont::Normal);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString AppFonts::glyph(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}
