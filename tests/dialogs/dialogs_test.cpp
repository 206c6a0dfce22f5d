/*
 * Exercises the shared dialogs (information, confirmation, text input and version note) by driving
 * them with simulated clicks and keys and checking the answer each one delivers. A helper opens a
 * dialog through SharedDialogs and passes it, together with a shared DialogOutcome, to
 * collectOutcome. The test then finds the open frame with DialogTestWindow::openDialog, acts on
 * it, and calls settleEvents before reading outcome->done and outcome->value. Each test gets a
 * fresh window, and teardown expects no dialog session to outlive that window.
 */
#include "dialogtestfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>
#include <dialogs/growingtextfield.h>
#include <dialogs/shareddialogs.h>
#include <gtest/gtest.h>
#include <widgets/buttonstyle.h>

namespace {

using Confirmation = DialogOutcome<std::optional<bool>>;
using Input = DialogOutcome<std::optional<QString>>;
using Note = DialogOutcome<std::optional<QVariantMap>>;

// Fixture that owns the window every dialog is opened over; Escape and outside-click dismissals
// share one helper so each test can try both.
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override { screen = std::make_unique<DialogTestWindow>(); }
    void TearDown() override
    {
        // The window is destroyed before the check so that dialogs bound to it end first;
        // openDialogs must then be empty, which catches a test that left a session registered.
        screen.reset();
        EXPECT_TRUE(DialogSession::openDialogs().isEmpty());
    }

    // The ways of closing a dialog without an answer.
    enum class Dismissal
    {
        Escape,
        ClickOutside
    };
    // Escape goes to the focused widget, or to the frame when nothing in it has focus. An outside
    // click hits the parent at (4, 4), near its top-left corner, which these tests rely on lying
    // outside the frame.
    static void dismiss(DialogFrame *frame, Dismissal how)
    {
        if (how == Dismissal::Escape)
            QTest::keyClick(frame->focusWidget() ? frame->focusWidget() : frame, Qt::Key_Escape);
        else
            QTest::mouseClick(frame->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        // Lets the dismissal be processed before the caller reads the outcome.
        settleEvents();
    }

    // The outcome is held by a shared_ptr, which collectOutcome receives along with the dialog, so
    // the test can still read it after this helper returns.
    std::shared_ptr<Confirmation> confirm(const QString &message)
    {
        auto outcome = std::make_shared<Confirmation>();
        collectOutcome(SharedDialogs::confirmationDialog(screen->window(), message), outcome);
        return outcome;
    }
    // Opens with a fixed title and label; InputFocusesItsFieldAndReturnsTheTextAsTyped checks the
    // title "Rename case".
    std::shared_ptr<Input> input(const QString &initialText)
    {
        auto outcome = std::make_shared<Input>();
        collectOutcome(SharedDialogs::inputDialog(screen->window(), QStringLiteral("Rename case"),
                                                  QStringLiteral("Name"), initialText),
                       outcome);
        return outcome;
    }
    // The given text is the note the dialog starts with.
    std::shared_ptr<Note> note(const QString &text)
    {
        auto outcome = std::make_shared<Note>();
        collectOutcome(SharedDialogs::inputVersionName(screen->window(), text), outcome);
        return outcome;
    }
    // Looks the field up by object name; findChild yields nullptr when the frame has no such
    // child, which the callers assert against.
    static GrowingTextField *field(DialogFrame *frame, const char *name)
    {
        return frame->findChild<GrowingTextField *>(QLatin1String(name));
    }

    std::unique_ptr<DialogTestWindow> screen;
};

// Way 0 clicks OK, way 1 presses Escape, and way 2 clicks outside; an information dialog must
// complete whichever way it is closed, and it has no cancel button.
TEST_F(DialogsTest, InfoShowsTitleTextAndOkayAndCompletesHoweverItCloses)
{
    for (int way = 0; way < 3; ++way) {
        auto outcome = std::make_shared<DialogOutcome<bool>>();
        collectOutcome(SharedDialogs::infoDialog(screen->window(), QStringLiteral("Success"),
                                                 QStringLiteral("Your account has been updated."),
                                                 DialogIcon::success()),
                       outcome);
        DialogFrame *frame = DialogTestWindow::openDialog();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("Success"));
        EXPECT_EQ(frame->findChild<QLabel *>(QStringLiteral("dialogText"))->text(),
                  QStringLiteral("Your account has been updated."));
        QPushButton *okay = DialogTestWindow::button(frame, "confirmButton");
        ASSERT_NE(okay, nullptr);
        EXPECT_EQ(okay->text(), QStringLiteral("OK"));
        EXPECT_EQ(DialogTestWindow::button(frame, "cancelButton"), nullptr);
        // Nothing may complete before the user acts.
        EXPECT_FALSE(outcome->done);
        if (way == 0) {
            QTest::mouseClick(okay, Qt::LeftButton);
            settleEvents();
        } else {
            dismiss(frame, way == 1 ? Dismissal::Escape : Dismissal::ClickOutside);
        }
        EXPECT_TRUE(outcome->done) << "way " << way;
    }
}

// Labels must report the typed text unchanged and use Qt::PlainText, so tags such as <b> are shown
// as characters rather than rendered.
TEST_F(DialogsTest, TitlesAndTextsShowMarkupAsTyped)
{
    // Titles and messages carry names that users typed, such as a case name.
    const QString typed = QStringLiteral("<b>Case</b> <i>one</i>");
    auto outcome = std::make_shared<DialogOutcome<bool>>();
    collectOutcome(SharedDialogs::infoDialog(screen->window(), typed, typed, DialogIcon::success()),
                   outcome);
    DialogFrame *frame = DialogTestWindow::openDialog();
    ASSERT_NE(frame, nullptr);
    for (const QLabel *label :
         {frame->titleLabel(), frame->findChild<QLabel *>(QStringLiteral("dialogText"))}) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), typed);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // Closed here so that teardown finds no dialog still open.
    QTest::keyClick(frame->focusWidget() ? frame->focusWidget() : frame, Qt::Key_Escape);
    settleEvents();
    EXPECT_TRUE(outcome->done);
}

// Each case either clicks a named button or, when button is nullptr, uses its dismissal; confirm
// gives true, cancel gives false, and both dismissals give no answer.
TEST_F(DialogsTest, ConfirmationGivesTrueFalseOrNothing)
{
    struct Case
    {
        const char *button; // or nullptr for a dismissal
        Dismissal dismissal;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"confirmButton", Dismissal::Escape, true},
        {"cancelButton", Dismissal::Escape, false},
        {nullptr, Dismissal::Escape, std::nullopt},
        {nullptr, Dismissal::ClickOutside, std::nullopt},
    };
    for (const Case &c : cases) {
        auto outcome = confirm(QStringLiteral("Delete this case?"));
        DialogFrame *frame = DialogTestWindow::openDialog();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("Please confirm"));
        // Cancel stands before confirm.
        QPushButton *cancel = DialogTestWindow::button(frame, "cancelButton");
        QPushButton *ok = DialogTestWindow::button(frame, "confirmButton");
        ASSERT_TRUE(cancel && ok);
        // Compares x positions, so cancel must lie left of confirm in the button row.
        EXPECT_LT(cancel->geometry().x(), ok->geometry().x());
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(ok->text(), QStringLiteral("Confirm"));
        if (c.button) {
            QTest::mouseClick(DialogTestWindow::button(frame, c.button), Qt::LeftButton);
            settleEvents();
        } else {
            dismiss(frame, c.dismissal);
        }
        ASSERT_TRUE(outcome->done);
        // value dereferences to the dialog's optional<bool>, so a dismissal compares equal to
        // std::nullopt.
        EXPECT_EQ(*outcome->value, c.expected);
    }
}

// While the dialog is open, a click on the screen's button is not counted, yet a zero-delay timer
// still fires during settleEvents, so opening the dialog does not block the event loop. Once the
// dialog is confirmed, the same click counts.
TEST_F(DialogsTest, ADialogKeepsTheScreenFromInputButNotTheEventLoop)
{
    auto outcome = confirm(QStringLiteral("Send?"));
    DialogFrame *frame = DialogTestWindow::openDialog();
    ASSERT_NE(frame, nullptr);

    QTest::mouseClick(screen->screenButton(), Qt::LeftButton);
    EXPECT_EQ(screen->screenClicks(), 0);
    bool timerRan = false;
    QTimer::singleShot(0, screen->window(), [&timerRan] { timerRan = true; });
    settleEvents();
    EXPECT_TRUE(timerRan);
    EXPECT_FALSE(outcome->done);

    QTest::mouseClick(DialogTestWindow::button(frame, "confirmButton"), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(outcome->done);
    QTest::mouseClick(screen->screenButton(), Qt::LeftButton);
    EXPECT_EQ(screen->screenClicks(), 1);
}

// Destroying the parent window while a confirmation is open must still complete the outcome, with
// no answer.
TEST_F(DialogsTest, ADialogWhoseWindowGoesAwayEndsWithoutAnAnswer)
{
    auto outcome = confirm(QStringLiteral("Unlock?"));
    ASSERT_NE(DialogTestWindow::openDialog(), nullptr);
    screen.reset();
    settleEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, std::nullopt);
    // A new window is made because TearDown resets it and then checks for open dialogs.
    screen = std::make_unique<DialogTestWindow>();
}

// The initial text comes back unchanged when confirmed right away, and the field holds the
// window's focus as soon as the dialog opens.
TEST_F(DialogsTest, InputFocusesItsFieldAndReturnsTheTextAsTyped)
{
    auto outcome = input(QStringLiteral("Annual report"));
    DialogFrame *frame = DialogTestWindow::openDialog();
    ASSERT_NE(frame, nullptr);
    GrowingTextField *text = field(frame, "inputField");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("Rename case"));
    EXPECT_EQ(screen->window()->focusWidget(), text);

    QTest::mouseClick(DialogTestWindow::button(frame, "confirmButton"), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, QStringLiteral("Annual report"));
}

// An empty field keeps the dialog open and reveals the hidden error label; three spaces count as
// text and are returned as typed, with no trimming.
TEST_F(DialogsTest, InputRefusesAnEmptyTextButKeepsBlanks)
{
    auto outcome = input(QString());
    DialogFrame *frame = DialogTestWindow::openDialog();
    ASSERT_NE(frame, nullptr);
    auto *error = frame->findChild<QLabel *>(QStringLiteral("fieldError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isHidden());

    QTest::mouseClick(DialogTestWindow::button(frame, "confirmButton"), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(outcome->done);
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), QStringLiteral("This field must not be empty."));

    GrowingTextField *text = field(frame, "inputField");
    QTest::keyClicks(text, QStringLiteral("   "));
    // Return in the field submits the dialog.
    QTest::keyClick(text, Qt::Key_Return);
    settleEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, QStringLiteral("   "));
}

// Keypad Enter also submits; typing " 7" after the initial "Case" yields "Case 7", which shows the
// line was not broken.
TEST_F(DialogsTest, InputEnterSubmitsInsteadOfBreakingTheLine)
{
    auto outcome = input(QStringLiteral("Case"));
    DialogFrame *frame = DialogTestWindow::openDialog();
    ASSERT_NE(frame, nullptr);
    GrowingTextField *text = field(frame, "inputField");
    QTest::keyClicks(text, QStringLiteral(" 7"));
    QTest::keyClick(text, Qt::Key_Enter);
    settleEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, QStringLiteral("Case 7"));
}

// Edits made before a cancel, an Escape or an outside click are discarded: each way yields
// std::nullopt.
TEST_F(DialogsTest, InputCancelAndDismissalGiveNothingEvenAfterEditing)
{
    for (int way = 0; way < 3; ++way) {
        auto outcome = input(QStringLiteral("Old name"));
        DialogFrame *frame = DialogTestWindow::openDialog();
        ASSERT_NE(frame, nullptr);
        QTest::keyClicks(field(frame, "inputField"), QStringLiteral(" changed"));
        if (way == 0) {
            QTest::mouseClick(DialogTestWindow::button(frame, "cancelButton"), Qt::LeftButton);
            settleEvents();
        } else {
            dismiss(frame, way == 1 ? Dismissal::Escape : Dismissal::ClickOutside);
        }
        ASSERT_TRUE(outcome->done) << "way " << way;
        EXPECT_EQ(*outcome->value, std::nullopt) << "way " << way;
    }
}

// The field starts one line high, grows with wrapped text up to five visible lines, and then
// scrolls instead of growing.
TEST_F(DialogsTest, InputFieldGrowsFromOneToFiveLinesThenScrolls)
{
    auto outcome = input(QStringLiteral("short"));
    DialogFrame *frame = DialogTestWindow::openDialog();
    ASSERT_NE(frame, nullptr);
    GrowingTextField *text = field(frame, "inputField");
    settleEvents();
    EXPECT_EQ(text->visibleLineCount(), 1);
    // Baseline height used to measure growth in whole line spacings.
    const int oneLine = text->height();

    QString longText;
    // Sixty words "word0 " to "word59 " form one long line meant to wrap to more than five lines.
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    text->setPlainText(longText);
    settleEvents();
    EXPECT_GT(text->wrappedLineCount(), 5);
    EXPECT_EQ(text->visibleLineCount(), 5);
    // Five visible lines against the one-line baseline means exactly four extra line spacings of
    // height.
    EXPECT_EQ(text->height() - oneLine, 4 * text->fontMetrics().lineSpacing());
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(text->toPlainText(), longText); // wrapped, never broken into lines

    // Escape on the field itself closes the dialog.
    QTest::keyClick(text, Qt::Key_Escape);
    settleEvents();
    EXPECT_TRUE(outcome->done);
}

// Unlike the input dialog, Return here inserts a line break and does not submit. The result is a
// map whose only key is versionNote, holding "first\nsecond".
TEST_F(DialogsTest, VersionNoteTakesLineBreaksAndGivesTheMap)
{
    auto outcome = note(QStringLiteral("first"));
    DialogFrame *frame = DialogTestWindow::openDialog();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("Version note"));
    GrowingTextField *text = field(frame, "noteField");
    ASSERT_NE(text, nullptr);
    // Moves the cursor to the end so the break and "second" follow "first".
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("second"));
    EXPECT_FALSE(outcome->done);

    QTest::mouseClick(DialogTestWindow::button(frame, "confirmButton"), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->value->has_value());
    // The first * reaches the optional result and the second reaches the map, which was checked to
    // be present just above.
    const QVariantMap result = **outcome->value;
    EXPECT_EQ(result.keys(), QStringList{QStringLiteral("versionNote")});
    EXPECT_EQ(result.value(QStringLiteral("versionNote")).toString(),
              QStringLiteral("first\nsecond"));
}

// An emptied note is still accepted and yields an empty versionNote string; an outside click
// yields no map at all.
TEST_F(DialogsTest, VersionNoteAcceptsAnEmptyTextAndDismissalGivesNothing)
{
    auto emptied = note(QStringLiteral("to be removed"));
    DialogFrame *frame = DialogTestWindow::openDialog();
    field(frame, "noteField")->clear();
    QTest::mouseClick(DialogTestWindow::button(frame, "confirmButton"), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(emptied->done && emptied->value->has_value());
    EXPECT_EQ((**emptied->value).value(QStringLiteral("versionNote")).toString(), QString());

    auto dismissed = note(QStringLiteral("kept"));
    dismiss(DialogTestWindow::openDialog(), Dismissal::ClickOutside);
    ASSERT_TRUE(dismissed->done);
    EXPECT_EQ(*dismissed->value, std::nullopt);
}

// A line edit on the screen holds focus before each dialog. Return presses the default confirm
// button (true), and Escape gives no answer. In both cases, keys typed meanwhile must not reach
// the line edit, and focus must return to it afterwards.
TEST_F(DialogsTest, EnterPressesTheDefaultButtonAndTheFocusGoesBackWhereItWas)
{
    // Parented to the window, so it is destroyed with the screen.
    auto *field = new QLineEdit(screen->window());
    screen->window()->layout()->addWidget(field);
    field->show();
    field->setFocus();
    settleEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    const struct
    {
        Qt::Key key;
        std::optional<bool> expected;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, std::nullopt}};
    for (const auto &c : cases) {
        auto outcome = confirm(QStringLiteral("Send?"));
        DialogFrame *frame = DialogTestWindow::openDialog();
        ASSERT_NE(frame, nullptr);
        QWidget *focused = QApplication::focusWidget();
        // Focus must have moved into the dialog, either to the frame or to one of its children.
        ASSERT_TRUE(focused == frame || frame->isAncestorOf(focused));
        // Typing goes to the dialog, not to the field under it.
        QTest::keyClick(focused, Qt::Key_B);
        EXPECT_TRUE(field->text().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), c.key);
        settleEvents();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(*outcome->value, c.expected);
        EXPECT_EQ(QApplication::focusWidget(), field);
    }

    // The focused button is the one Enter presses.
    auto refused = confirm(QStringLiteral("Send?"));
    QPushButton *cancel = DialogTestWindow::button(DialogTestWindow::openDialog(), "cancelButton");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    settleEvents();
    ASSERT_TRUE(refused->done);
    EXPECT_EQ(*refused->value, std::optional<bool>(false));

    // "OK" of an information dialog.
    auto shown = std::make_shared<DialogOutcome<bool>>();
    collectOutcome(SharedDialogs::infoDialog(screen->window(), QStringLiteral("Success"),
                                             QStringLiteral("Sent."), DialogIcon::success()),
                   shown);
    // Return sent to the information frame itself presses its OK.
    QTest::keyClick(DialogTestWindow::openDialog(), Qt::Key_Return);
    settleEvents();
    EXPECT_TRUE(shown->done);
}

// Focusing the confirm button must change its pixels but not its geometry, and the middle of its
// top row must carry the ring colour from ButtonStyle.
TEST_F(DialogsTest, TheFocusedButtonShowsARingThatMovesNothing)
{
    auto outcome = confirm(QStringLiteral("Send?"));
    DialogFrame *frame = DialogTestWindow::openDialog();
    QPushButton *ok = DialogTestWindow::button(frame, "confirmButton");
    QPushButton *cancel = DialogTestWindow::button(frame, "cancelButton");
    cancel->setFocus();
    settleEvents();
    const QRect before = ok->geometry();
    const QImage unfocused = ok->grab().toImage();
    ok->setFocus();
    settleEvents();
    const QImage focused = ok->grab().toImage();
    EXPECT_EQ(ok->geometry(), before);
    // The ring is drawn along the button's edge, in the ring's colour.
    EXPECT_NE(unfocused, focused);
    // Samples the top edge at half width, where the ring is expected to run.
    const QColor edge = focused.pixelColor(focused.width() / 2, 0);
    EXPECT_EQ(edge.rgb(), ButtonStyle::focusRing().rgb());
    // Dismissed so that teardown finds no open dialog.
    dismiss(frame, Dismissal::Escape);
}

} // namespace
