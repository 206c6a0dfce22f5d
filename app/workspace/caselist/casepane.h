#pragma once

#include <QPoint>
#include <QWidget>
#include <widgets/rowcursor.h>

class CaseListModel;
class CaseRowWidget;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WorkScreenState;

/// The case list of the workspace: the rows of CaseListModel, an activity indicator while the
/// list or the unread cases load, the failure text, and the case menu on a right-click.
///
/// It takes the keyboard focus by Tab and works as an item view: the arrow keys move the
/// current row, Enter, Return and Space tap it, and the Menu key or Shift+F10 open its menu
/// with the same rules as a right-click.
class CasePane : public QWidget
{
    Q_OBJECT

public:
    /// state must outlive the pane.
    explicit CasePane(WorkScreenState &state, QWidget *parent = nullptr);
    ~CasePane() override;

    CaseListModel &model() const { return *m_model; }
    /// The rows shown now.
    QList<CaseRowWidget *> rows() const;
    /// 0 the indicator, 1 the failure text, 2 the list.
    int page() const;
    /// Builds the menu of row index as it would open (the caller owns it).
    std::unique_ptr<QMenu> buildMenu(int index);
    /// The keyboard's current row, -1 without rows.
    int currentRow() const { return m_cursor.current(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void rebuild();
    void openMenu(int index);
    void showCurrent();

    WorkScreenState &m_state;
    CaseListModel *m_model;
    QStackedWidget *m_pages;
    QLabel *m_failure;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QPoint m_menuPosition;
    RowCursor m_cursor;
};
