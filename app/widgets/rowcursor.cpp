/*
 * Keeps the current row as a bare index checked against the row count, and maps key presses to
 * moves of that index or to the action a pane should run.
 */
#include "rowcursor.h"

#include <QtGlobal>

void RowCursor::setCount(int count)
{
    m_count = qMax(0, count);
}

int RowCursor::current() const
{
    // Clamped on read: when the count drops from 10 to 4 with current 7, this reads 3 while 7
    // stays stored until setCurrent.
    return m_count == 0 || m_current < 0 ? -1 : qMin(m_current, m_count - 1);
}

void RowCursor::setCurrent(int index)
{
    m_current = m_count == 0 ? -1 : qBound(0, index, m_count - 1);
}

void RowCursor::focusEntered()
{
    if (m_current < 0 && m_count > 0)
        m_current = 0;
}

RowCursor::Action RowCursor::handleKey(int key, Qt::KeyboardModifiers modifiers, int pageStep)
{
    const Qt::KeyboardModifiers significant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int at = current();
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && significant == Qt::ShiftModifier))
        return at >= 0 ? Action::OpenMenu : Action::None;
    // Any other modifier, Shift included, leaves the key to the pane, e.g. Shift+Down.
    if (significant != Qt::NoModifier)
        return Action::None;
    const int step = qMax(1, pageStep);
    switch (key) {
    case Qt::Key_Up:
        setCurrent(at < 0 ? 0 : at - 1);
        return Action::Moved;
    case Qt::Key_Down:
        setCurrent(at < 0 ? 0 : at + 1);
        return Action::Moved;
    case Qt::Key_PageUp:
        setCurrent(at - step);
        return Action::Moved;
    case Qt::Key_PageDown:
        // With no current row PageDown counts from row 0, so a step of 10 lands on row 10, or the
        // last row.
        setCurrent(qMax(0, at) + step);
        return Action::Moved;
    case Qt::Key_Home:
        setCurrent(0);
        return Action::Moved;
    case Qt::Key_End:
        setCurrent(m_count - 1);
        return Action::Moved;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return at >= 0 ? Action::Activate : Action::None;
    default:
        return Action::None;
    }
}
