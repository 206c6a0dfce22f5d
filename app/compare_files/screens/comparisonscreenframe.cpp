/*
 * Builds the shared comparison screen: an app bar with the back button and the logo, over a
 * stacked body of three pages (the running indicator, a message label, and the heading with the
 * rich text). start shows the indicator and hands the computation's result to showOutcome.
 * showOutcome records the body kind, fills and selects the matching page, then emits
 * comparisonShown. The back button only emits closeRequested, and the opener handles it.
 */
#include "comparisonscreenframe.h"

#include "comparisonrichtext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <localisation/assets.h>
#include <localisation/localisation.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

namespace {

constexpr char32_t backGlyph = 0xF060;
constexpr int logoHeight = 40;
constexpr int titleEndGap = 55;
constexpr int headingGap = 20;

} // namespace

ComparisonScreenFrame::ComparisonScreenFrame(QWidget *parent)
    : QWidget(parent)
{
    // The object name lets the selector colour this widget alone, not its children.
    // WA_StyledBackground makes a plain QWidget paint the stylesheet background.
    setObjectName(QStringLiteral("comparisonScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#comparisonScreen { background: %1; }")
                      .arg(BrandColours::lavender().name()));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("comparisonBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#comparisonBar { background: %1; }").arg(BrandColours::purple().name()));
    m_back = new QToolButton(bar);
    m_back->setText(AppFonts::glyph(backGlyph));
    m_back->setFont(AppFonts::iconFont(AppFonts::IconStyle::Solid, 20));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 8px; }")
                              .arg(BrandColours::accentGreen().name()));
    connect(m_back, &QToolButton::clicked, this, &ComparisonScreenFrame::closeRequested);
    m_logo = new QLabel(bar);
    m_logo->setObjectName(QStringLiteral("comparisonLogo"));
    const QPixmap logo(Assets::path(QStringLiteral("assets/images/logo.png")));
    // When the logo image cannot be loaded, the label is left empty.
    if (!logo.isNull())
        m_logo->setPixmap(logo.scaledToHeight(logoHeight, Qt::SmoothTransformation));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addWidget(m_back);
    // The stretches on either side put the logo mid-bar. The fixed end gap stands against the back
    // button on the left, so the logo sits near the centre.
    barLayout->addStretch(1);
    barLayout->addWidget(m_logo);
    barLayout->addStretch(1);
    barLayout->addSpacing(titleEndGap);

    m_stack = new QStackedWidget(this);
    m_runningPage = new QWidget(m_stack);
    m_indicator = new QProgressBar(m_runningPage);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator with no percentage.
    m_indicator->setRange(0, 0);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedWidth(160);
    auto *runningLayout = new QVBoxLayout(m_runningPage);
    runningLayout->addWidget(m_indicator, 0, Qt::AlignCenter);

    m_message = new QLabel(m_stack);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Plain text, so an error message that contains markup characters is shown exactly as written.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(AppFonts::font(AppFonts::regularFamily(), 14));

    m_comparisonPage = new QWidget(m_stack);
    m_heading = new QLabel(m_comparisonPage);
    m_heading->setObjectName(QStringLiteral("comparisonHeading"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setWordWrap(true);
    // Plain text also keeps the heading's newlines as line breaks.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(AppFonts::font(AppFonts::headingFamily(), 16, QFont::Bold));
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(BrandColours::purple().name()));
    m_text = new QTextBrowser(m_comparisonPage);
    m_text->setObjectName(QStringLiteral("comparisonText"));
    // Clicking a link leaves the comparison text in place instead of navigating the browser.
    m_text->setOpenLinks(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    auto *comparisonLayout = new QVBoxLayout(m_comparisonPage);
    comparisonLayout->setContentsMargins(16, 0, 16, 8);
    comparisonLayout->addWidget(m_heading);
    comparisonLayout->addSpacing(headingGap);
    comparisonLayout->addWidget(m_text, 1);

    // The order of pages in the stack does not matter, because each page is selected by widget,
    // not by index.
    m_stack->addWidget(m_runningPage);
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_comparisonPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_stack, 1);
}

void ComparisonScreenFrame::start(QCoro::Task<ComparisonOutcome> computation)
{
    // The body kind is reset together with the page, so body() reads Running from here until the
    // result arrives.
    m_bodyKind = Body::Running;
    m_stack->setCurrentWidget(m_runningPage);
    QCoro::connect(std::move(computation), this,
                   [this](const ComparisonOutcome &outcome) { showOutcome(outcome); });
}

void ComparisonScreenFrame::showOutcome(const ComparisonOutcome &outcome)
{
    switch (outcome.kind()) {
    case ComparisonOutcome::Kind::Failed:
        m_bodyKind = Body::Failed;
        // The error text is shown verbatim after a fixed, untranslated prefix, unlike the noData
        // text, which goes through translate.
        m_message->setText(QStringLiteral("Error: ") + outcome.error());
        m_stack->setCurrentWidget(m_message);
        break;
    case ComparisonOutcome::Kind::NoData:
        m_bodyKind = Body::NoData;
        m_message->setText(translate(QStringLiteral("noData")));
        m_stack->setCurrentWidget(m_message);
        break;
    case ComparisonOutcome::Kind::Ready:
        m_bodyKind = Body::Comparison;
        m_heading->setText(outcome.view().heading);
        ComparisonRichText::fill(m_text->document(), outcome.view().spans);
        m_stack->setCurrentWidget(m_comparisonPage);
        break;
    }
    // Emitted after every kind of outcome, including the failure and no-data pages.
    emit comparisonShown();
}
