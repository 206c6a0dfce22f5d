#include "appfonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QLoggingCategory>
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
        const int id = QFontDatabase::addApplicationFont(Assets::path(asset));
        if (id < 0) {
            qCWarning(lcFonts) << "cannot register font" << asset;
            missing.append(asset);
            continue;
        }
        registered().insert(asset, id);
    }
    mapFamilies(QStringLiteral("en"));
    return missing;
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
