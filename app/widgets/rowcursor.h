#pragma once

#include <Qt>

/// The keyboard's current row of a pane, as an item view keeps it: the arrow, Home, End and
/// page keys move it within the rows, Enter, Return and Space act on it as a tap, and the Menu
/// key or Shift+F10 open its context menu.
///
/// It holds no rows, only their count and the current index, which survives rebuilds of the
/// rows (clamped to the new count).
class RowCursor
{
public:
    enum class Action
    {
        None,     ///< not a key of the list; let it go on (Tab, letters)
        Moved,    ///< the current row changed (or stayed at the end of the list)
        Activate, ///< the current row is tapped
        OpenMenu, ///< the current row's context menu opens
    };

    /// The number of rows. The current row keeps its index while the rows are rebuilt and is
    /// shown as the last row when fewer come back.
    void setCount(int count);
    int count() const { return m_count; }
    /// The current row, -1 when there is none.
    int current() const;
    void setCurrent(int index);
    /// The pane got the focus: with rows but no current one, the first becomes current.
    void focusEntered();

    /// What key with modifiers does; page keys move by pageStep rows.
    Action handleKey(int key, Qt::KeyboardModifiers modifiers, int pageStep = 10);

private:
    int m_count = 0;
    int m_current = -1;
};
