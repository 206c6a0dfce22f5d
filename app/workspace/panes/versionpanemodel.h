#pragma once

#include "panemenuitem.h"
#include "panestatus.h"
#include "versionrow.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <db_schema/qvcase.h>
#include <db_schema/qvversion.h>
#include <workspace/state/workscreenstate.h>

/// The version pane's content: follows the workspace's version query, loads the details of
/// every result through the service object and builds the rows from them.
///
/// Each load replaces knownUsers, versionUsers and versionDocuments of the state and hides the
/// versions in which the user's own record is removed. A load that a newer query result
/// overtook is dropped, so the lists always hold the newest finished load. The rows belong to
/// the selected case: when another case is selected they go at once and the activity indicator
/// stands until the first rows of the new case are there, while a restarted query or a new load
/// for the same case keeps the rows of the last load shown.
class VersionPaneModel : public QObject
{
    Q_OBJECT

public:
    /// state must outlive the model.
    explicit VersionPaneModel(WorkScreenState &state, QObject *parent = nullptr);

    WorkScreenState &state() const { return *m_state; }
    PaneStatus status() const { return m_status; }
    const QList<VersionRow> &rows() const { return m_rows; }
    /// The row shows the open folder (it is at the selected index).
    bool isSelected(int index) const;
    /// The row's version is being sent.
    bool isSending(int index) const;
    /// How many details loads have finished and been shown.
    quint64 finishedLoads() const { return m_finished; }

    /// Takes the query's present status and result; starts a details load for a result.
    void refresh();

    /// The menu of row index (see VersionActions::menuEnabled for its rule).
    PaneMenu menu(int index) const;
    static PaneMenu menuFor(const QVCase &currentCase, const QVVersion &version);

signals:
    void changed();

private:
    static QCoro::Task<> load(QPointer<VersionPaneModel> self, quint64 generation,
                              QList<QVVersion> versions);
    void setStatus(PaneStatus status);

    QPointer<WorkScreenState> m_state;
    PaneStatus m_status = PaneStatus::Waiting;
    QList<VersionRow> m_rows;
    QString m_rowsCaseId;
    quint64 m_loads = 0;
    quint64 m_finished = 0;
};
