#pragma once

#include "panestatus.h"

#include <QWidget>
#include <widgets/rowcursor.h>

class PaneRowWidget;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

/// The frame of a pane: a centred activity indicator, the "errorLoadingData" text, or a
/// scrolling column of rows.
///
/// It takes the keyboard focus by Tab and works as an item view: the arrow keys move the
/// current row (framed while the pane has the focus), Enter, Return and Space tap it, and the
/// Menu key or Shift+F10 open its context menu as a secondary click does.
class PaneView : public QWidget
{
    Q_OBJECT

public:
    explicit PaneView(QWidget *parent = nullptr);

    /// Shows the indicator, the error text or the rows, and removes the rows shown before.
    /// The current row keeps its place for the rows added next.
    void reset(PaneStatus status);
    /// Appends a row (the view takes it).
    void addRow(PaneRowWidget *row);
    int rowCount() const;
    PaneRowWidget *row(int index) const;
    PaneStatus status() const { return m_status; }
    /// The keyboard's current row, -1 without rows.
    int currentRow() const { return m_cursor.current(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showCurrent();

    QStackedLayout *m_pages;
    QProgressBar *m_indicator;
    QLabel *m_error;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    QVBoxLayout *m_rowLayout;
    PaneStatus m_status = PaneStatus::Waiting;
    RowCursor m_cursor;
};
