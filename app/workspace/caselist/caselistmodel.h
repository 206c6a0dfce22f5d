#pragma once

#include "casemenu.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <db_schema/qvcase.h>

class WorkScreenState;

/// The case pane's logic: turns each result of the workspace's case query into the rows it
/// shows, keeps the unread list, the inbox badge and the tray icon in step with the database,
/// ends the sign-in after the session lifetime, and handles taps, right-clicks and the menu.
///
/// Every result of the case query (also the first one after each rebuild) starts a new unread
/// query; only the last one started is shown.
class CaseListModel : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Loading, ///< the query's result or the unread list is awaited
        Failed,  ///< the query or the unread list failed
        Ready
    };

    /// state must outlive the model.
    explicit CaseListModel(WorkScreenState &state, QObject *parent = nullptr);

    WorkScreenState &state() const { return m_state; }
    Status status() const { return m_status; }
    /// The rows in their order (newest update first).
    const QList<QVCase> &cases() const { return m_cases; }

    /// A tap on row index: selects its case in one redraw, clears the version selection and
    /// the version pane's lists.
    void tap(int index);
    /// The secondary button went down on row index: selects its case without a redraw.
    void press(int index);
    /// The menu of row index for its case as shown now.
    QList<CaseMenuItem> menu(int index) const;
    /// The item value was chosen in the menu opened for qvCase: runs its action (not
    /// awaited) when the item is enabled.
    void choose(const QString &value, const QVCase &qvCase);

signals:
    void changed();

private:
    void onQueryChanged();
    void finish(QList<QVCase> cases, const QStringList &unread);
    void setStatus(Status status);
    /// The cases found, each replaced by the record of the same id in live when it is there.
    static QList<QVCase> withLiveRecords(QList<QVCase> found, const QList<QVCase> &live);
    static QCoro::Task<> loadUnread(QPointer<CaseListModel> model, quint64 token,
                                    QList<QVCase> cases, QString userId);

    WorkScreenState &m_state;
    Status m_status = Status::Loading;
    QList<QVCase> m_cases;
    quint64 m_token = 0;
};
