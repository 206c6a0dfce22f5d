/*
 * Builds the workspace's document list widget. DocumentPaneModel supplies the status and rows,
 * PaneView displays them, and the pane rebuilds every row widget whenever the model or the
 * workspace state signals a change. makeActions creates the prompts and the comparison opener. It
 * gives raw pointers to them to DocumentActions and bundles their owners into the model's Actions
 * value. Taps open a row, and the secondary click shows that row's menu, whose choice goes back to
 * the model.
 */
#include "documentpane.h"

#include "documentlauncher.h"
#include "documentpanemodel.h"
#include "hostcomparisonopener.h"
#include "panemenupopup.h"
#include "panerowwidget.h"
#include "paneview.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <widgets/connectguarded.h>
#include <workspace/documentactions/documentactions.h>
#include <workspace/documentactions/qtdocumentactionprompts.h>
#include <workspace/documentactions/servicedocumentactions.h>
#include <workspace/state/workscreenstate.h>

namespace {

/// What the document actions refer to without owning it.
struct ActionParts
{
    // The prompts use the pane as their workspace, so their dialogs are parented to it.
    std::unique_ptr<QtDocumentActionPrompts> prompts;
    std::unique_ptr<HostComparisonOpener> opener;
};

DocumentPaneModel::Actions makeActions(WorkScreenState &state,
                                       std::shared_ptr<DocumentActionServices> services,
                                       QWidget *workspace)
{
    // The parts are held by a shared_ptr, so every copy of Actions kept by a running action keeps
    // the prompts and opener alive.
    auto parts = std::make_shared<ActionParts>();
    parts->prompts = std::make_unique<QtDocumentActionPrompts>(workspace);
    parts->opener = std::make_unique<HostComparisonOpener>(&state);
    // The busy callback may run after the state is gone. The guard turns that call into a no-op.
    QPointer<WorkScreenState> guarded(&state);
    auto actions = std::make_shared<DocumentActions>(
        services.get(), parts->prompts.get(), parts->opener.get(),
        [guarded](const QString &versionDocumentId, bool busy) {
            if (guarded)
                guarded->setDownLoadingState(versionDocumentId, busy);
        });
    // services travels with actions because DocumentActions holds only its raw pointer.
    return {std::move(services), std::move(actions), std::move(parts)};
}

} // namespace

DocumentPane::DocumentPane(WorkScreenState &state, QWidget *parent)
    : DocumentPane(state, std::make_shared<ServiceDocumentActions>(),
                   std::make_shared<DesktopDocumentLauncher>(), parent)
{}

DocumentPane::DocumentPane(WorkScreenState &state, std::shared_ptr<DocumentActionServices> services,
                           std::shared_ptr<DocumentLauncher> launcher, QWidget *parent)
    : QWidget(parent)
    , m_model(new DocumentPaneModel(state, services, std::move(launcher), this))
    , m_view(new PaneView(this))
{
    setObjectName(QStringLiteral("DocumentPane"));
    // The same services object serves both the model's open action and the document actions.
    m_model->setActions(makeActions(state, std::move(services), this));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    const auto refresh = [this] {
        rebuild();
    };
    connectGuarded(m_model, &DocumentPaneModel::changed, this, refresh);
    connectGuarded(&state, &WorkScreenState::rebuilt, this, refresh);
    // The first build shows the model's state right away, without waiting for a signal.
    rebuild();
}

DocumentPane::~DocumentPane() = default;

void DocumentPane::rebuild()
{
    // Each rebuild starts from a reset view, and rows are added only when the status is Ready.
    m_view->reset(m_model->status());
    if (m_model->status() != PaneStatus::Ready)
        return;
    for (int index = 0; index < m_model->rows().size(); ++index)
        m_view->addRow(buildRow(index));
}

PaneRowWidget *DocumentPane::buildRow(int index)
{
    const DocumentRow row = m_model->rows().at(index);
    const QColor colour = row.colour();
    auto *widget = new PaneRowWidget;
    // A busy row shows an indeterminate progress bar in place of its file icon and ignores taps,
    // so a second open cannot start.
    const bool busy = m_model->isBusy(index);
    if (busy) {
        auto *indicator = new QProgressBar;
        // A range of 0 to 0 makes the QProgressBar an animated busy indicator.
        indicator->setRange(0, 0);
        indicator->setTextVisible(false);
        // The bar is 8 pixels wider than a glyph and 4 pixels high.
        indicator->setFixedSize(PaneRowWidget::glyphSize + 8, 4);
        indicator->setObjectName(QStringLiteral("openBusy"));
        widget->addWidget(indicator);
    } else {
        widget->addGlyph(row.iconGlyph(), colour, row.iconTooltip())
            ->setObjectName(QStringLiteral("fileIcon"));
    }
    widget->addText(row.fileText(), 1, colour);
    widget->addText(row.createdText(), 1, colour);
    widget->addText(row.lastUpdatedText(), 1, colour);
    widget->setTappable(!busy);

    // The index is checked again by the model, because the rows may have changed since this widget
    // was built.
    connectGuarded(widget, &PaneRowWidget::tapped, this, [this, index] { m_model->open(index); });
    connectGuarded(widget, &PaneRowWidget::contextMenuRequested, this,
                   [this, index, row](const QPoint &position) {
                       PaneMenuPopup::open(
                           m_model->menu(index), position, this,
                           [this, row](const QString &value) { m_model->choose(row, value); });
                   });
    return widget;
}
