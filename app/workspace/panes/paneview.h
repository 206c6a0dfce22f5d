#pragma once

#include "panestatus.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedLayout;
class QVBoxLayout;

/// The frame of a pane: a centred activity indicator, the "errorLoadingData" text, or a
/// scrolling column of rows.
class PaneView : public QWidget
{
    Q_OBJECT

public:
    explicit PaneView(QWidget *parent = nullptr);

    /// Shows the indicator, the error text or the rows, and removes the rows shown before.
    void reset(PaneStatus status);
    /// Appends a row (the view takes it).
    void addRow(QWidget *row);
    int rowCount() const;
    QWidget *row(int index) const;
    PaneStatus status() const { return m_status; }

private:
    QStackedLayout *m_pages;
    QProgressBar *m_indicator;
    QLabel *m_error;
    QWidget *m_rows;
    QVBoxLayout *m_rowLayout;
    PaneStatus m_status = PaneStatus::Waiting;
};
