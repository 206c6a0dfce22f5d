#pragma once

#include "panemenuitem.h"
#include "panestatus.h"
#include "recipientrow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <workspace/state/workscreenstate.h>

/// The recipient pane's content: the records of the workspace's recipient query (the sender's
/// is never asked for), oldest receipt first, and the removal or restoration of a recipient
/// in a draft.
class RecipientPaneModel : public QObject
{
    Q_OBJECT

public:
    /// state must outlive the model.
    explicit RecipientPaneModel(WorkScreenState &state, QObject *parent = nullptr);

    PaneStatus status() const { return m_status; }
    const QList<RecipientRow> &rows() const { return m_rows; }

    void refresh();

    /// The one item of row index's menu, enabled only for a row of the current version when it
    /// is a draft.
    PaneMenu menu(int index) const;
    /// "delete" on the record the menu was opened on: restores a removed recipient, removes
    /// any other; not awaited, no redraw. Nothing happens outside a draft or for a row of
    /// another version than the current one.
    void choose(const QVVersionUser &record, const QString &value);

signals:
    void changed();

private:
    /// Whether record belongs to the current version and that version is a draft.
    bool ofCurrentDraft(const QVVersionUser &record) const;

    QPointer<WorkScreenState> m_state;
    PaneStatus m_status = PaneStatus::Waiting;
    QList<RecipientRow> m_rows;
};
