/*
 * Tests the main window MyApp: its title, the supported language list, its first screen, how
 * language changes reach screens, and the drawn theme colours. Each test starts with English from
 * an in-memory language store and switches back to English afterwards, because the Localisation
 * instance is shared. The theme checks grab rendered widgets and count pixel colours, so they test
 * what is painted rather than the style rules.
 */
#include "apptestsupport.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <localisation/languagestore.h>
#include <localisation/localisation.h>
#include <shell/apptheme.h>
#include <shell/localisationscope.h>
#include <shell/myapp.h>
#include <widgets/appfonts.h>

namespace {

// A screen that counts the language changes it is told of, as every screen re-translates.
class CountingScreen : public QWidget
{
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    // The event is passed on to QWidget so its own handling of language changes still runs.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};

/// The colours of a picture, the most frequent first.
QList<QRgb> colourCounts(const QImage &image)
{
    // Alpha is forced to opaque before counting, so pixels that differ only in transparency count
    // as one colour.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QList<QRgb> colours = counts.keys();
    // Sorted by descending count. Colours with equal counts keep no defined order, since they come
    // from a hash.
    std::sort(colours.begin(), colours.end(),
              [&counts](QRgb a, QRgb b) { return counts.value(a) > counts.value(b); });
    return colours;
}

/// Whether one of the colours is the wanted one, give or take the blending of glyph edges.
bool drawsNear(const QList<QRgb> &colours, const QColor &wanted)
{
    // A tolerance of 8 on each channel accepts anti-aliased glyph pixels that come close to the
    // text colour without matching it exactly.
    return std::any_of(colours.cbegin(), colours.cend(), [&wanted](QRgb colour) {
        return std::abs(qRed(colour) - wanted.red()) <= 8 &&
               std::abs(qGreen(colour) - wanted.green()) <= 8 &&
               std::abs(qBlue(colour) - wanted.blue()) <= 8;
    });
}

class MyAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        // The store starts in English, so every test begins from the same language whatever an
        // earlier test chose.
        runAppTask(Localisation::instance().initialise(
            std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    }
    // Localisation is a shared instance, so a language set by one test would otherwise carry over
    // into the next.
    void TearDown() override { Localisation::instance().setLanguage(QStringLiteral("en")); }
};

TEST_F(MyAppTest, RootHasItsTitleLanguagesAndLoginScreenFirst)
{
    LocalisationScope scope;
    MyApp *app = scope.app();
    EXPECT_EQ(app->windowTitle(), QStringLiteral("quorvel"));
    const QStringList languages{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                QStringLiteral("es"), QStringLiteral("ko"), QStringLiteral("ja"),
                                QStringLiteral("zh")};
    // The comparison is on the whole list, so the order of the languages is checked as well as the
    // set.
    EXPECT_EQ(MyApp::supportedLanguages(), languages);
    ASSERT_EQ(app->navigator()->count(), 1);
    EXPECT_EQ(app->navigator()->currentWidget()->objectName(), QStringLiteral("LoginScreen"));
    EXPECT_EQ(app->font().family(), QStringLiteral("quorvel"));
}

TEST_F(MyAppTest, ALanguageChangeReachesEveryScreenWhichKeepsItsState)
{
    LocalisationScope scope;
    auto *screen = new CountingScreen;
    scope.app()->navigator()->addWidget(screen);
    scope.app()->navigator()->setCurrentWidget(screen);

    // The change is made through Localisation, not the window, so the test checks that the window
    // follows the shared language.
    Localisation::instance().setLanguage(QStringLiteral("ko"));
    EXPECT_EQ(scope.app()->currentLanguage(), QStringLiteral("ko"));
    EXPECT_EQ(scope.app()->locale().language(), QLocale::Korean);
    EXPECT_GE(screen->changes, 1);
    // Retranslating must not rebuild the navigator or move it away from the screen that was
    // current.
    EXPECT_EQ(scope.app()->navigator()->currentWidget(), screen);
}

TEST_F(MyAppTest, ThemeComesFromTheSeedAndRaisedButtonsArePurpleWithGreenText)
{
    const SeedColorScheme scheme = AppTheme::scheme();
    // The primary role keeps the seed's green hue, darkened for contrast on light surfaces.
    EXPECT_NEAR(scheme.primary.hslHue(), AppTheme::seed().hslHue(), 12);
    EXPECT_LT(scheme.primary.lightness(), AppTheme::seed().lightness());
    EXPECT_GT(scheme.surface.lightness(), 240);

    // What is drawn counts, not the rules: a raised button and the navigation bar's label.
    QWidget root;
    AppTheme::apply(&root);
    auto *button = new QPushButton(QStringLiteral("MMMM"), &root);
    auto *bar = new QWidget(&root);
    bar->setObjectName(QStringLiteral("navigationBar"));
    // Without this attribute a plain QWidget does not paint a style-sheet background, and the bar
    // would show no fill colour to count.
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *label = new QLabel(QStringLiteral("MMMM"), bar);
    root.resize(400, 200);
    button->setGeometry(10, 10, 160, 48);
    bar->setGeometry(10, 80, 160, 48);
    // Fixed geometry gives each grab a known size in which the fill covers far more pixels than
    // the short text, so the fill colour comes first in the counts.
    label->setGeometry(8, 8, 140, 32);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    const QList<QRgb> buttonColours = colourCounts(button->grab().toImage());
    ASSERT_FALSE(buttonColours.isEmpty());
    // The most frequent colour of the grabbed button is its fill, which must match this exact
    // shade.
    EXPECT_EQ(QColor(buttonColours.front()).name().toStdString(), "#5610d4");
    EXPECT_TRUE(drawsNear(buttonColours, QColor::fromRgb(0x03F59D))) << "no green text";

    // A QLabel inside the bar takes the text colour the theme gives it under the navigation bar.
    const QList<QRgb> barColours = colourCounts(bar->grab().toImage());
    ASSERT_FALSE(barColours.isEmpty());
    EXPECT_EQ(QColor(barColours.front()).name().toStdString(), "#673ab7");
    EXPECT_TRUE(drawsNear(barColours, QColor::fromRgb(0x03F59D))) << "no green label";
}

TEST_F(MyAppTest, ThemeKeepsTheIconFontOfGlyphLabels)
{
    QWidget root;
    AppTheme::apply(&root);
    auto *text = new QLabel(QStringLiteral("Case"), &root);
    // The label gets an icon font set directly after the theme is applied. Polishing must not
    // replace that family with the theme's default one, while the plain text label still gets the
    // default.
    auto *glyph = new QLabel(AppFonts::glyph(0xF023), &root);
    const QFont icon = AppFonts::iconFont(AppFonts::IconStyle::Solid, 18);
    glyph->setFont(icon);
    text->ensurePolished();
    glyph->ensurePolished();
    EXPECT_EQ(text->font().family(), AppFonts::defaultFamily());
    EXPECT_EQ(glyph->font().family(), icon.family());
}

} // namespace
