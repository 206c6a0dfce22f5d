/*
 * Checks that text and background colours in the theme keep a minimum contrast ratio.
 * ColourContrast supplies both the ratio and the thresholds for normal and large text. The first
 * two tests work on colour values only: raw ratios, the shades readableOn derives, and every
 * palette role and style-sheet pair of AppTheme. The fixture tests then build real widgets under a
 * themed root and read the colours those widgets end up with after polishing. This covers line
 * edits, the plan list, pane rows in every status colour, and the tooltip of a row glyph.
 */
#include "apptestsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <accounts/planselector.h>
#include <db_schema/changestatus.h>
#include <gtest/gtest.h>
#include <shell/apptheme.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/colourcontrast.h>
#include <workspace/panes/changestatusstyle.h>
#include <workspace/panes/elidedlabel.h>
#include <workspace/panes/paneglyph.h>
#include <workspace/panes/panerowwidget.h>

namespace {

// Picks the large-text threshold only when asked, and on failure prints the role and both colours
// as hex names, so the failing pair can be found without a debugger.
void expectReadable(const QString &role, const QColor &text, const QColor &background,
                    bool largeText = false)
{
    // Both thresholds come from ColourContrast, so a change to either moves every check in this
    // file at once.
    const qreal needed = largeText ? ColourContrast::largeText : ColourContrast::normalText;
    EXPECT_GE(ColourContrast::ratio(text, background), needed)
        << role.toStdString() << ": " << text.name().toStdString() << " on "
        << background.name().toStdString();
}

TEST(ContrastTest, RatiosAndReadableShades)
{
    // These pin the two ends of the ratio's range: 21 for black on white and 1 for a colour on
    // itself. A broken luminance formula is caught here before any theme colour is judged.
    EXPECT_NEAR(ColourContrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ColourContrast::ratio(Qt::white, Qt::white), 1.0, 1e-9);
    // Brand purple on white, as published contrast checkers give it.
    EXPECT_NEAR(ColourContrast::ratio(BrandColours::purple(), Qt::white), 8.68, 0.01);

    const QColor white(Qt::white);
    // Purple already reads on white, so readableOn returns it unchanged rather than darkening it
    // further.
    EXPECT_EQ(ColourContrast::readableOn(BrandColours::purple(), white), BrandColours::purple());
    for (const QColor &colour : {BrandColours::draftGoldenrod(), BrandColours::successTeal(),
                                 BrandColours::othersPurple(), BrandColours::accentGreen()}) {
        // Each of these brand colours is too light for white on its own, so readableOn has to
        // derive a darker shade.
        const QColor readable = ColourContrast::readableOn(colour, white);
        // The lower and upper bounds together require the shade to clear the threshold by less
        // than 0.1: it is darkened only until it passes, not to the darkest it could be.
        EXPECT_GE(ColourContrast::ratio(readable, white), ColourContrast::normalText);
        // Only as much darker as needed, and of the same hue.
        EXPECT_LT(ColourContrast::ratio(readable, white), ColourContrast::normalText + 0.1);
        // hsvHueF runs from 0 to 1, so 0.02 allows a drift of about seven degrees of hue while the
        // value is changed.
        EXPECT_NEAR(readable.hsvHueF(), colour.hsvHueF(), 0.02) << colour.name().toStdString();
    }
    // On a dark background the shade gets lighter.
    const QColor dark = ColourContrast::readableOn(BrandColours::deepPurple(), Qt::black);
    // Against black the search has to go the other way, so the result must be lighter than the
    // input colour.
    EXPECT_GT(dark.lightness(), BrandColours::deepPurple().lightness());
}

// Every text role of the theme palette must read on the background it is drawn over. So must every
// colour pair the style sheets use, since those override the palette in places.
TEST(ContrastTest, EveryColourRoleOfTheThemeReadsOnItsBackground)
{
    // Only the colour values are read here, so no widget or application is needed.
    const QPalette palette = AppTheme::palette();
    const struct
    {
        const char *role;
        // The group is part of each entry because disabled text is dimmed and must still meet the
        // threshold against the same background.
        QPalette::ColorGroup group;
        QPalette::ColorRole text;
        QPalette::ColorRole background;
    } roles[] = {
        {"window text", QPalette::Active, QPalette::WindowText, QPalette::Window},
        {"text", QPalette::Active, QPalette::Text, QPalette::Base},
        {"text on alternate rows", QPalette::Active, QPalette::Text, QPalette::AlternateBase},
        {"placeholder", QPalette::Active, QPalette::PlaceholderText, QPalette::Base},
        {"highlight", QPalette::Active, QPalette::HighlightedText, QPalette::Highlight},
        {"tooltip", QPalette::Active, QPalette::ToolTipText, QPalette::ToolTipBase},
        {"button", QPalette::Active, QPalette::ButtonText, QPalette::Button},
        {"link", QPalette::Active, QPalette::Link, QPalette::Base},
        {"disabled text", QPalette::Disabled, QPalette::Text, QPalette::Base},
        {"disabled window text", QPalette::Disabled, QPalette::WindowText, QPalette::Window},
        {"disabled button", QPalette::Disabled, QPalette::ButtonText, QPalette::Button},
    };
    // Each role is checked at the normal-text threshold. Only the style-sheet pairs below can ask
    // for the large-text one.
    for (const auto &role : roles)
        expectReadable(QLatin1String(role.role), palette.color(role.group, role.text),
                       palette.color(role.group, role.background));
    // Each style-sheet pair carries its own largeText flag, so headings drawn large may use the
    // lower threshold.
    for (const AppTheme::ColourPair &pair : AppTheme::styleSheetPairs())
        expectReadable(pair.role, pair.text, pair.background, pair.largeText);
}

// Gives each test a themed root widget with a vertical layout, so the widgets a test adds are
// styled by the same theme as in the app.
class ThemedWidgetsTest : public ::testing::Test
{
protected:
    // The application has to exist before any widget is created, and the fonts are registered
    // before the theme is applied, so the theme can resolve its font families.
    void SetUp() override
    {
        ensureAppTestApplication();
        AppFonts::registerAll();
        m_root = std::make_unique<QWidget>();
        AppTheme::apply(m_root.get());
        m_root->resize(600, 400);
        // Created with the root as parent, the layout installs itself on the root, which is why
        // tests can reach it through m_root->layout().
        new QVBoxLayout(m_root.get());
    }
    // Resetting the root deletes every child widget that a test parented to it, so nothing leaks
    // into the next test.
    void TearDown() override { m_root.reset(); }

    std::unique_ptr<QWidget> m_root;
};

// Style sheets change a widget's palette only when the widget is polished, so each widget is
// polished before its palette is read. Read earlier, the palette would still hold the unthemed
// colours.
TEST_F(ThemedWidgetsTest, SelectedTextAndThePlanListsCurrentItemRead)
{
    auto *field = new QLineEdit(m_root.get());
    m_root->layout()->addWidget(field);
    field->ensurePolished();
    expectReadable(QStringLiteral("selected text in a field"),
                   field->palette().color(QPalette::HighlightedText),
                   field->palette().color(QPalette::Highlight));

    // The combo box's popup list is a separate view with its own palette. It is checked for both
    // the current-item pair and the plain-item pair.
    auto *plans = new PlanSelector(QStringLiteral("Plan"), QString(), {}, m_root.get());
    m_root->layout()->addWidget(plans);
    QAbstractItemView *list = plans->comboBox()->view();
    list->ensurePolished();
    expectReadable(QStringLiteral("current plan"), list->palette().color(QPalette::HighlightedText),
                   list->palette().color(QPalette::Highlight));
    expectReadable(QStringLiteral("plan"), list->palette().color(QPalette::Text),
                   list->palette().color(QPalette::Base));
}

// A pane row draws its text in a caller-given colour. Every such colour must read on the row
// background both normally and under the pointer.
TEST_F(ThemedWidgetsTest, RowTextsReadInEveryStatusColourAndTooltipsInTheirOwn)
{
    // The list covers three brand colours and the document colour of each change status, including
    // the raw status value 4.
    QList<QColor> colours{BrandColours::draftGoldenrod(), BrandColours::purple(),
                          BrandColours::othersPurple()};
    for (qint64 status :
         {ChangeStatus::added, ChangeStatus::modified, ChangeStatus::removed, qint64(4)})
        colours.append(ChangeStatusStyle::documentColour(status));
    auto *row = new PaneRowWidget(m_root.get());
    m_root->layout()->addWidget(row);
    for (const QColor &colour : colours) {
        ElidedLabel *text = row->addText(QStringLiteral("offer.pdf"), 1, colour);
        // The colour is read back from the label's foreground role rather than taken from the
        // input, because addText may adjust it. What is drawn is what has to read.
        const QColor drawn = text->palette().color(text->foregroundRole());
        expectReadable(QStringLiteral("row text"), drawn, PaneRowWidget::background());
        expectReadable(QStringLiteral("row text under the pointer"), drawn,
                       PaneRowWidget::hoverBackground());
    }

    // A glyph in the row's colour, with a status tooltip: the tooltip reads in its own colours.
    QLabel *glyph = row->addGlyph(PaneGlyphs::openFolder(), BrandColours::purple(),
                                  QStringLiteral("Unchanged\nSize: 1.0 KB"));
    // The root must be shown before the glyph's position can be mapped to screen coordinates and a
    // tooltip can appear.
    m_root->show();
    QToolTip::showText(glyph->mapToGlobal(QPoint(2, 2)), glyph->toolTip(), glyph);
    QLabel *tip = nullptr;
    // The label is found among the top-level widgets by the object name Qt gives its tooltip
    // label. Only a visible one counts, so a hidden leftover from an earlier tooltip is skipped.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            tip = qobject_cast<QLabel *>(widget);
    ASSERT_NE(tip, nullptr);
    tip->ensurePolished();
    // The tooltip is read in its own foreground and background roles, which must read even though
    // the glyph itself uses a row colour.
    expectReadable(QStringLiteral("tooltip of a row glyph"),
                   tip->palette().color(tip->foregroundRole()),
                   tip->palette().color(tip->backgroundRole()));
    // Hiding the tooltip keeps it from being found by a later test.
    QToolTip::hideText();
}

} // namespace
