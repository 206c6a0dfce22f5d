/*
 * Shows RecipientPaneModel's rows in a PaneView and rebuilds every row from scratch whenever the
 * model reports a change. Each row keeps its model index and a copy of its record. Its context
 * menu is fetched from the model when requested, and a choice goes back to the model together with
 * the record captured when the row was built.
 */
#include "recipientpane.h"

#include "panemenupopup.h"
#include "panerowwidget.h"
#include "paneview.h"
#include "recipientpanemodel.h"

#include <QLabel>
#include <QVBoxLayout>
#include <widgets/connectguarded.h>
#include <workspace/state/workscreenstate.h>

RecipientPane::RecipientPane(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_model(new RecipientPaneModel(state, this))
    , m_view(new PaneView(this))
{
    setObjectName(QStringLiteral("RecipientPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    const auto refresh = [this] {
        rebuild();
    };
    // The pane is the connection's context object, so the connection ends with the pane.
    connectGuarded(m_model, &RecipientPaneModel::changed, this, refresh);
    // The first build runs here because the model already has a status before any change signal.
    rebuild();
}

RecipientPane::~RecipientPane() = default;

void RecipientPane::rebuild()
{
    m_view->reset(m_model->status());
    // Waiting and Failed show only their own page; rows are built only when the status is Ready.
    if (m_model->status() != PaneStatus::Ready)
        return;
    for (int index = 0; index < m_model->rows().size(); ++index)
        m_view->addRow(buildRow(index));
}

PaneRowWidget *RecipientPane::buildRow(int index)
{
    const RecipientRow &row = m_model->rows().at(index);
    const QColor colour = row.colour();
    auto *widget = new PaneRowWidget;
    widget->addGlyph(PaneGlyphs::solidUser(), colour, row.iconTooltip())
        ->setObjectName(QStringLiteral("person"));
    // The text columns and the trailing glyph columns split the width by stretches 7, 5, 3 and 1,
    // while the person glyph keeps a fixed place.
    widget->addText(row.nameText(), 7, colour);
    widget->addText(row.receivedText(), 5, colour);
    widget->addGlyph(row.readGlyph(), colour, row.readTooltip(), 3)
        ->setObjectName(QStringLiteral("readState"));
    // A stretch-1 empty column serves as trailing padding.
    widget->addEmptyGlyph(QString(), 1);

    // Copied so the menu callback keeps this record even after a rebuild replaces the model's
    // rows.
    const QVVersionUser record = row.record;
    connectGuarded(widget, &PaneRowWidget::contextMenuRequested, this,
                   [this, index, record](const QPoint &position) {
                       // The menu is asked for when the click happens, so whether the item is
                       // enabled reflects the current version at that moment.
                       PaneMenuPopup::open(m_model->menu(index), position, this,
                                           [this, record](const QString &value) {
                                               m_model->choose(record, value);
                                           });
                   });
    return widget;
}
