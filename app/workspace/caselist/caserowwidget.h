#pragma once

#include <QPoint>
#include <QWidget>
#include <db_schema/qvcase.h>
#include <functional>

class QLabel;
class WorkScreenState;
struct ColumnGeometry;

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

    /// Reports a tap as a click does.
    void tap();
    /// Reports a secondary click in the middle of the row, as the pointer's would.
    void requestMenu();
    /// Frames the row as the keyboard's current one.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }

    /// The columns from the pane's edge (the list's inset included): the folder glyph, the
    /// name and the two dates of equal width, and the padlock; the header's titles stand over
    /// them.
    static ColumnGeometry geometry();
    /// The gap between the pane's edge and its cards.
    static constexpr int listInset = 4;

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
    bool m_current = false;
    QLabel *m_folder;
    QLabel *m_lock;
    QList<QLabel *> m_columns;
};
