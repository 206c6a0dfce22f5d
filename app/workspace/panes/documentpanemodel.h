#pragma once

#include "documentrow.h"
#include "panemenuitem.h"
#include "panestatus.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class DocumentActionServices;
class DocumentActions;
class DocumentLauncher;
#include <workspace/state/workscreenstate.h>

/// The document pane's content: the records of the workspace's document query in the order
/// it delivers them, opening a document, and the row menu whose actions the document actions
/// run.
class DocumentPaneModel : public QObject
{
    Q_OBJECT

public:
    /// The document actions with what they need, shared with every action in flight.
    struct Actions
    {
        std::shared_ptr<DocumentActionServices> services;
        std::shared_ptr<DocumentActions> actions;
        /// What actions refers to without owning it (prompts, opener), kept alive with it.
        std::shared_ptr<void> keepAlive;
    };

    /// state must outlive the model. services serve the downloads of the open action.
    DocumentPaneModel(WorkScreenState &state, std::shared_ptr<DocumentActionServices> services,
                      std::shared_ptr<DocumentLauncher> launcher, QObject *parent = nullptr);
    ~DocumentPaneModel() override;

    PaneStatus status() const { return m_status; }
    const QList<DocumentRow> &rows() const { return m_rows; }
    /// The row's document is being downloaded, opened or converted.
    bool isBusy(int index) const;

    void refresh();

    /// A tap on row index; a busy row does not react.
    void open(int index);

    /// The menu of row index: "update" and "delete" only in a draft, "compare" for a
    /// comparable row, "export" always.
    PaneMenu menu(int index) const;
    static PaneMenu menuFor(const DocumentRow &row, bool versionIsDraft);
    /// Runs a chosen item of row's menu through the actions (set by setActions()); the row is
    /// the one the menu was opened on, even when the list has changed since.
    void choose(const DocumentRow &row, const QString &value);
    void setActions(Actions actions) { m_actions = std::move(actions); }

signals:
    void changed();

private:
    /// The row's record is of the case and version the workspace shows.
    bool ofCurrentVersion(const DocumentRow &row) const;

    QPointer<WorkScreenState> m_state;
    std::shared_ptr<DocumentActionServices> m_services;
    std::shared_ptr<DocumentLauncher> m_launcher;
    Actions m_actions;
    PaneStatus m_status = PaneStatus::Waiting;
    QList<DocumentRow> m_rows;
    QString m_rowsVersionId;
};
