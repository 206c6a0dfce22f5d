/*
 * Draws the version list as one PaneRowWidget per model row and wires each row's gestures to
 * VersionActions. Every model change and every state rebuild resets the view and builds all rows
 * anew, so no row widget or its connections outlive one rebuild. Each row's handlers capture the
 * index and a copy of the version as they were when the row was built. Actions run through
 * ErrorBoundary::spawn, with the state handed on as a guarded pointer.
 */
#include "versionpane.h"

#include "panemenupopup.h"
#include "panerowwidget.h"
#include "paneview.h"
#include "qtversionpaneprompts.h"
#include "versionactions.h"
#include "versionpanemodel.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <shell/errorboundary.h>
#include <widgets/appfonts.h>
#include <widgets/columngeometry.h>
#include <widgets/connectguarded.h>
#include <workspace/state/workscreenstate.h>

VersionPane::VersionPane(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_model(new VersionPaneModel(state, this))
    , m_view(new PaneView(this))
    , m_prompts(std::make_unique<QtVersionPanePrompts>(this))
{
    setObjectName(QStringLiteral("VersionPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Both signals lead to the same full rebuild. The constructor rebuilds once so the pane shows
    // the model's current status immediately.
    const auto refresh = [this] {
        rebuild();
    };
    connectGuarded(m_model, &VersionPaneModel::changed, this, refresh);
    connectGuarded(&state, &WorkScreenState::rebuilt, this, refresh);
    rebuild();
}

VersionPane::~VersionPane() = default;

ColumnGeometry VersionPane::columns()
{
    // The folder and send columns are the glyph size plus 8, which matches the send button's and
    // progress bar's fixed width below.
    constexpr int glyph = PaneRowWidget::glyphSize + 8;
    return {PaneRowWidget::margin, PaneRowWidget::spacing, glyph, {7, 5, 3, 1}, glyph};
}

void VersionPane::setPrompts(std::unique_ptr<VersionPanePrompts> prompts)
{
    // Menu items chosen afterwards use the new prompts, because the row handler reads m_prompts
    // only when it fires.
    m_prompts = std::move(prompts);
}

void VersionPane::rebuild()
{
    // The view is reset with any status, so a waiting or failed pane shows no rows.
    m_view->reset(m_model->status());
    if (m_model->status() != PaneStatus::Ready)
        return;
    for (int index = 0; index < m_model->rows().size(); ++index)
        m_view->addRow(buildRow(index));
}

PaneRowWidget *VersionPane::buildRow(int index)
{
    const VersionRow &row = m_model->rows().at(index);
    auto *widget = new PaneRowWidget;
    widget->addGlyph(VersionRow::folderGlyph(m_model->isSelected(index)), row.colour,
                     row.folderTooltip());
    widget->addText(row.authorText(), 7, row.colour, row.bold);
    widget->addText(row.publishedText(), 5, row.colour, row.bold);
    // A row without a receipt or note glyph gets an empty placeholder of the same weight, which
    // keeps the columns aligned across rows.
    if (const auto receipt = row.receiptGlyph())
        widget->addGlyph(*receipt, row.colour, row.receiptTooltip(), 3)
            ->setObjectName(QStringLiteral("receipt"));
    else
        widget->addEmptyGlyph(QString(), 3);
    if (const auto note = row.noteGlyph())
        widget->addGlyph(*note, row.colour, row.version.note, 1)
            ->setObjectName(QStringLiteral("note"));
    else
        widget->addEmptyGlyph(QString(), 1);

    const QVVersion version = row.version;
    // A version the model reports as sending at build time shows an indeterminate bar (range 0 to
    // 0) in place of the send button, so this row offers no second send.
    if (m_model->isSending(index)) {
        auto *busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(PaneRowWidget::glyphSize + 8, 4);
        busy->setObjectName(QStringLiteral("sendBusy"));
        widget->addWidget(busy);
    } else if (const auto share = row.sendGlyph()) {
        auto *send = new QToolButton;
        send->setObjectName(QStringLiteral("sendVersion"));
        send->setAutoRaise(true);
        send->setFont(AppFonts::iconFont(share->style, PaneRowWidget::glyphSize));
        send->setText(share->text());
        send->setToolTip(row.sendTooltip());
        QPalette palette = send->palette();
        palette.setColor(QPalette::ButtonText, row.colour);
        send->setPalette(palette);
        send->setFixedWidth(PaneRowWidget::glyphSize + 8);
        // The version is captured by value, so a click sends the version as it was when this row
        // was built.
        connectGuarded(send, &QToolButton::clicked, this, [this, version] {
            ErrorBoundary::spawn(VersionActions::send(&m_state, version),
                                 QStringLiteral("VersionActions.send"));
        });
        widget->addWidget(send);
    } else {
        widget->addEmptyGlyph();
    }

    connectGuarded(widget, &PaneRowWidget::tapped, this, [this, index, version] {
        ErrorBoundary::spawn(VersionActions::tap(&m_state, index, version),
                             QStringLiteral("VersionActions.tap"));
    });
    connectGuarded(widget, &PaneRowWidget::secondaryPressed, this, [this, index, version] {
        VersionActions::selectForMenu(m_state, index, version);
    });
    connectGuarded(widget, &PaneRowWidget::contextMenuRequested, this,
                   [this, version](const QPoint &position) {
                       // The menu's enablement is computed from currentCase when the menu opens;
                       // runMenuItem checks it again when an item is chosen.
                       PaneMenuPopup::open(VersionPaneModel::menuFor(m_state.currentCase, version),
                                           position, this, [this, version](const QString &value) {
                                               ErrorBoundary::spawn(
                                                   VersionActions::runMenuItem(
                                                       &m_state, m_prompts.get(), value, version),
                                                   QStringLiteral("VersionActions.runMenuItem"));
                                           });
                   });
    return widget;
}
