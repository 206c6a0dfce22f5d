/*
 * The summary screen: a bar with back and export buttons over a stack that shows a busy indicator,
 * a failure text or the report in a PDF viewer. SummaryScreenState does the work and emits
 * changed. rebuild then picks the stack page from its phase, loads the report into the viewer once
 * when it is ready, and enables export only while it is ready and not already exporting. The
 * prompts object belongs to the screen and is lent to the state for its dialogs and messages.
 */
#include "summaryscreen.h"

#include "qtsummaryprompts.h"
#include "summaryscreenstate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>

namespace {

constexpr char32_t downloadGlyph = 0xF019;
constexpr char32_t backGlyph = 0xF060;

// A flat icon button in the bar's accent colour, with a second colour when disabled.
QToolButton *barButton(QWidget *parent, char32_t glyph, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setText(AppFonts::glyph(glyph));
    button->setFont(AppFonts::iconFont(AppFonts::IconStyle::Solid, 20));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; padding: 8px; }"
                       "QToolButton:disabled { color: %2; }")
            .arg(BrandColours::accentGreen().name(), BrandColours::othersPurple().name()));
    return button;
}

} // namespace

// The state borrows the prompts through a raw pointer; the screen owns both, the prompts through
// m_prompts and the state as its Qt child.
SummaryScreen::SummaryScreen(QVCase qvCase, QString userId, QString appDirectory, QWidget *parent)
    : QWidget(parent)
    , m_prompts(std::make_unique<QtSummaryPrompts>(this))
    , m_state(new SummaryScreenState(std::move(qvCase), std::move(userId), std::move(appDirectory),
                                     m_prompts.get(), this))
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("summaryBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#summaryBar { background: %1; }").arg(BrandColours::purple().name()));
    auto *title = new QLabel(translate(QStringLiteral("exportSummary")), bar);
    title->setObjectName(QStringLiteral("summaryTitle"));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(BrandColours::accentGreen().name()));
    title->setFont(AppFonts::font(AppFonts::defaultFamily(), 20));
    m_back = barButton(bar, backGlyph, QString());
    m_download = barButton(bar, downloadGlyph, translate(QStringLiteral("export")));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addWidget(m_back);
    barLayout->addWidget(title, 1);
    barLayout->addWidget(m_download);

    // The page order matters: rebuild selects the indicator by index 0.
    m_body = new QStackedWidget(this);
    auto *indicatorPage = new QWidget(m_body);
    m_indicator = new QProgressBar(indicatorPage);
    // A zero range makes the bar an endless busy indicator.
    m_indicator->setRange(0, 0);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedWidth(160);
    auto *indicatorLayout = new QVBoxLayout(indicatorPage);
    indicatorLayout->addWidget(m_indicator, 0, Qt::AlignCenter);
    m_failure = new QLabel(m_body);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(m_body);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setDocument(m_document);
    m_body->addWidget(indicatorPage);
    m_body->addWidget(m_failure);
    m_body->addWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    connect(m_back, &QToolButton::clicked, this, &SummaryScreen::closeRequested);
    // The export reports its own outcome in a short message; the task is not awaited here.
    connectGuarded(m_download, &QToolButton::clicked, m_state,
                   [this] { m_state->savePdfToDisk(); });
    // rebuild runs once before initState so the first phase is shown, and the connection comes
    // first so initState's changes reach the screen.
    connectGuarded(m_state, &SummaryScreenState::changed, this, &SummaryScreen::rebuild);
    rebuild();
    m_state->initState();
}

SummaryScreen::~SummaryScreen()
{
    // The viewer reads from the buffer until the document is closed.
    m_document->close();
}

QWidget *SummaryScreen::currentBody() const
{
    return m_body->currentWidget();
}

// Called on every change of the state; it only switches pages and the button, apart from the
// one-time report load.
void SummaryScreen::rebuild()
{
    switch (m_state->phase()) {
    case SummaryScreenState::Phase::Building:
        m_body->setCurrentIndex(0);
        break;
    case SummaryScreenState::Phase::Failed:
        m_failure->setText(QStringLiteral("The summary could not be built: ") +
                           m_state->failureText());
        m_body->setCurrentWidget(m_failure);
        break;
    case SummaryScreenState::Phase::Ready:
        // The report is loaded once; later changes, such as export starting or ending, keep the
        // loaded document.
        if (!m_reportLoaded) {
            m_reportDevice.setData(m_state->report());
            m_reportDevice.open(QIODevice::ReadOnly);
            m_document->load(&m_reportDevice);
            m_reportLoaded = true;
        }
        m_body->setCurrentWidget(m_view);
        break;
    }
    // Disabled while an export runs, so a second click cannot start another one alongside it.
    m_download->setEnabled(m_state->phase() == SummaryScreenState::Phase::Ready &&
                           !m_state->isExporting());
}
