/*
 * Checks that ShortMessage::show places a visible message in the lower half of the window, clear
 * of its left and bottom edges, lasting 4000 ms unless a duration is given. It also checks that
 * the newest message becomes the window's current one, and that dismiss leaves none current once
 * events settle.
 */
#include "dialogtestfixture.h"

#include <dialogs/shortmessage.h>
#include <gtest/gtest.h>

namespace {

TEST(ShortMessageTest, FloatsAtTheBottomForFourSecondsUnlessToldOtherwise)
{
    DialogTestWindow screen;
    ShortMessage *message =
        ShortMessage::show(screen.window(), QStringLiteral("Export cancelled."));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->duration(), std::chrono::milliseconds(4000));
    EXPECT_EQ(message->text(), QStringLiteral("Export cancelled."));
    EXPECT_TRUE(message->isVisible());
    const QRect area = screen.window()->rect();
    EXPECT_LT(message->geometry().bottom(), area.bottom());
    // The top must fall below half the window height, so the message sits in the lower half.
    EXPECT_GT(message->geometry().top(), area.height() / 2);
    EXPECT_GT(message->geometry().left(), 0);

    ShortMessage *longer = ShortMessage::show(
        screen.window(), QStringLiteral("login failed. Incorrect email or password"),
        std::chrono::seconds(5));
    EXPECT_EQ(longer->duration(), std::chrono::milliseconds(5000));
    settleEvents();
    EXPECT_EQ(ShortMessage::current(screen.window()), longer);

    longer->dismiss();
    settleEvents();
    EXPECT_EQ(ShortMessage::current(screen.window()), nullptr);
}

} // namespace
