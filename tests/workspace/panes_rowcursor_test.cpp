/*
 * Checks RowCursor's keyboard rules. There is no current row until focus arrives, and movement
 * keys stay within the rows. Return, keypad Enter and Space activate; Menu and Shift+F10 open the
 * menu; every other key does nothing. The current row survives a rebuild to zero rows and is
 * clamped when fewer rows return.
 */
#include <gtest/gtest.h>
#include <widgets/rowcursor.h>

namespace {

using Action = RowCursor::Action;

TEST(RowCursorTest, KeysMoveActAndOpenTheMenuAsInAnItemView)
{
    RowCursor cursor;
    cursor.setCount(5);
    EXPECT_EQ(cursor.current(), -1);
    cursor.focusEntered();
    EXPECT_EQ(cursor.current(), 0);

    // Each step is applied to the cursor left by the previous one. With the page size of 2 passed
    // below, PageUp goes from 4 to 2 and PageDown from 0 to 2.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        Action action;
        int current;
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, Action::Moved, 1},
        {Qt::Key_Down, Qt::NoModifier, Action::Moved, 2},
        {Qt::Key_Up, Qt::NoModifier, Action::Moved, 1},
        {Qt::Key_End, Qt::NoModifier, Action::Moved, 4},
        {Qt::Key_Down, Qt::NoModifier, Action::Moved, 4}, // stays at the last row
        {Qt::Key_PageUp, Qt::NoModifier, Action::Moved, 2},
        {Qt::Key_Home, Qt::NoModifier, Action::Moved, 0},
        {Qt::Key_Up, Qt::NoModifier, Action::Moved, 0},
        {Qt::Key_PageDown, Qt::NoModifier, Action::Moved, 2},
        {Qt::Key_Return, Qt::NoModifier, Action::Activate, 2},
        {Qt::Key_Enter, Qt::KeypadModifier, Action::Activate, 2},
        {Qt::Key_Space, Qt::NoModifier, Action::Activate, 2},
        {Qt::Key_Menu, Qt::NoModifier, Action::OpenMenu, 2},
        {Qt::Key_F10, Qt::ShiftModifier, Action::OpenMenu, 2},
        {Qt::Key_F10, Qt::NoModifier, Action::None, 2},
        {Qt::Key_Down, Qt::ControlModifier, Action::None, 2},
        {Qt::Key_Tab, Qt::NoModifier, Action::None, 2}, // Tab moves on to the next pane
        {Qt::Key_B, Qt::NoModifier, Action::None, 2},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(cursor.handleKey(step.key, step.modifiers, 2), step.action) << step.key;
        EXPECT_EQ(cursor.current(), step.current) << step.key;
    }
}

TEST(RowCursorTest, TheCurrentRowKeepsItsPlaceWhileTheRowsAreRebuilt)
{
    RowCursor cursor;
    cursor.setCount(4);
    cursor.setCurrent(2);
    // With no rows, there is no current row and keys do nothing. When the rows return, the earlier
    // row 2 comes back, and with only two rows it is clamped to the last one, 1.
    cursor.setCount(0); // the rows are being rebuilt
    EXPECT_EQ(cursor.current(), -1);
    EXPECT_EQ(cursor.handleKey(Qt::Key_Return, Qt::NoModifier), Action::None);
    EXPECT_EQ(cursor.handleKey(Qt::Key_Menu, Qt::NoModifier), Action::None);
    cursor.setCount(4);
    EXPECT_EQ(cursor.current(), 2);
    cursor.setCount(2); // fewer rows came back
    EXPECT_EQ(cursor.current(), 1);
    EXPECT_EQ(cursor.handleKey(Qt::Key_Up, Qt::NoModifier), Action::Moved);
    EXPECT_EQ(cursor.current(), 0);
}

} // namespace
