#pragma once

#include <QPoint>
#include <QWidget>
#include <db_schema/qvcase.h>
#include <functional>

class QLabel;
class WorkScreenState;

/// One row of the case list: the folder glyph in the owner's colour, the name and the two
/// dates (bold when unread), the padlock of a locked case, on a lavender card that lightens
/// under the pointer. It reports taps and the secondary click; the pane decides.
class CaseRowWidget : public QWidget
{
    Q_OBJECT

public:
    CaseRowWidget(const QVCase &qvCase, int index, const WorkScreenState &state,
                  QWidget *parent = nullptr);

    int index() const { return m_index; }
    const QVCase &qvCase() const { return m_case; }
    QLabel *folder() const { return m_folder; }
    QLabel *lock() const { return m_lock; }
    QList<QLabel *> columns() const { return m_columns; }

signals:
    void tapped(int index);
    void secondaryPressed(int index, QPoint globalPosition);
    void secondaryReleased(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QVCase m_case;
    int m_index;
    bool m_hovered = false;
    QLabel *m_folder;
    QLabel *m_lock;
    QList<QLabel *> m_columns;
};
