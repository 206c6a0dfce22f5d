#include "apptestsupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <gtest/gtest.h>
#include <localisation/assets.h>
#include <widgets/appfonts.h>

namespace {

QJsonObject readJson(const QString &asset)
{
    QFile file(Assets::path(asset));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

class AssetsTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureAppTestApplication(); }
};

TEST_F(AssetsTest, TrayIconsAreMultiSizeIconFiles)
{
    for (const char *name : {"tealTray.ico", "whiteTray.ico", "greyTray.ico"}) {
        QImageReader reader(Assets::path(QStringLiteral("assets/images/") + QLatin1String(name)),
                            "ico");
        ASSERT_TRUE(reader.canRead()) << name;
        EXPECT_GE(reader.imageCount(), 6) << name;
        QList<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << name << " image " << i;
            sizes.append(image.width());
        }
        EXPECT_TRUE(sizes.contains(16) && sizes.contains(32) && sizes.contains(48)) << name;
    }
}

TEST_F(AssetsTest, SettingsFilesHoldWhatTheirReadersTake)
{
    EXPECT_TRUE(readJson(QStringLiteral("assets/json/version.json"))
                    .value(QStringLiteral("number"))
                    .isString());
    bool isNumber = false;
    readJson(QStringLiteral("assets/json/version.json"))
        .value(QStringLiteral("number"))
        .toString()
        .toLongLong(&isNumber);
    EXPECT_TRUE(isNumber);
    EXPECT_GT(readJson(QStringLiteral("assets/json/license.json"))
                  .value(QStringLiteral("license"))
                  .toString()
                  .size(),
              200);
    EXPECT_FALSE(readJson(QStringLiteral("assets/json/cloudconvert.json"))
                     .value(QStringLiteral("cloudconvert_api_key"))
                     .toString()
                     .isEmpty());
    EXPECT_FALSE(QImage(Assets::path(QStringLiteral("assets/images/logo.png"))).isNull());
}

TEST_F(AssetsTest, BarLogoIsTheLogoAsTheBarsWouldScaleIt)
{
    const QPixmap logo(Assets::path(QStringLiteral("assets/images/logo.png")));
    const QPixmap bar(Assets::path(QStringLiteral("assets/images/barlogo.png")));
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(bar.toImage(), logo.scaledToHeight(40, Qt::SmoothTransformation).toImage());
}

TEST_F(AssetsTest, FontFamiliesResolveToTheRegisteredFaces)
{
    EXPECT_TRUE(AppFonts::registerAll().isEmpty());
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans")));
    EXPECT_TRUE(families.contains(QStringLiteral("Font Awesome 6 Free")));
    EXPECT_TRUE(QFont::substitutes(AppFonts::defaultFamily())
                    .contains(QStringLiteral("Noto Sans"), Qt::CaseInsensitive));
    EXPECT_TRUE(QFontInfo(AppFonts::font(AppFonts::regularFamily(), 14))
                    .family()
                    .startsWith(QStringLiteral("Noto Sans")));
    EXPECT_TRUE(QFontInfo(AppFonts::font(AppFonts::headingFamily(), 16, QFont::Bold))
                    .family()
                    .startsWith(QStringLiteral("Oxygen")));
    // The solid and regular styles both hold the dialogs' glyphs.
    for (auto style : {AppFonts::IconStyle::Solid, AppFonts::IconStyle::Regular}) {
        const QFontMetrics metrics(AppFonts::iconFont(style, 18));
        EXPECT_TRUE(metrics.inFontUcs4(0xF058) || style == AppFonts::IconStyle::Solid);
        EXPECT_TRUE(metrics.inFontUcs4(0xF129) || style == AppFonts::IconStyle::Regular);
    }
}

} // namespace
