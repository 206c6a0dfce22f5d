#include "apptestsupport.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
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
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};

class MyAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        runAppTask(Localisation::instance().initialise(
            std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    }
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

    Localisation::instance().setLanguage(QStringLiteral("ko"));
    EXPECT_EQ(scope.app()->currentLanguage(), QStringLiteral("ko"));
    EXPECT_EQ(scope.app()->locale().language(), QLocale::Korean);
    EXPECT_GE(screen->changes, 1);
    EXPECT_EQ(scope.app()->navigator()->currentWidget(), screen);
}

TEST_F(MyAppTest, ThemeComesFromTheSeedAndRaisedButtonsArePurpleWithGreenText)
{
    const SeedColorScheme scheme = AppTheme::scheme();
    // The primary role keeps the seed's green hue, darkened for contrast on light surfaces.
    EXPECT_NEAR(scheme.primary.hslHue(), AppTheme::seed().hslHue(), 12);
    EXPECT_LT(scheme.primary.lightness(), AppTheme::seed().lightness());
    EXPECT_GT(scheme.surface.lightness(), 240);
    const QString sheet = AppTheme::styleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton { background-color: #5610d4; color: "
                                              "#03f59d; border: 2px solid transparent; "
                                              "border-radius: 8px;")));
    EXPECT_TRUE(
        sheet.contains(QStringLiteral("QWidget#navigationBar { background-color: #673ab7; }")));
}

TEST_F(MyAppTest, ThemeKeepsTheIconFontOfGlyphLabels)
{
    QWidget root;
    AppTheme::apply(&root);
    auto *text = new QLabel(QStringLiteral("Case"), &root);
    auto *glyph = new QLabel(AppFonts::glyph(0xF023), &root);
    const QFont icon = AppFonts::iconFont(AppFonts::IconStyle::Solid, 18);
    glyph->setFont(icon);
    text->ensurePolished();
    glyph->ensurePolished();
    EXPECT_EQ(text->font().family(), AppFonts::defaultFamily());
    EXPECT_EQ(glyph->font().family(), icon.family());
}

} // namespace
