#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;
class WorkScreenState;

/// The row under the app bar: the new-case control (for full members without a payment
/// problem) and the column titles over the case and version lists.
class WorkspaceHeader : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceHeader(WorkScreenState &state, QWidget *parent = nullptr);

    QToolButton *newCaseButton() const { return m_newCase; }
    QList<QLabel *> titles() const { return m_titles; }
    void refresh();

signals:
    void newCaseClicked();

private:
    WorkScreenState &m_state;
    QToolButton *m_newCase;
    QList<QLabel *> m_titles;
};
