/*
 * Builds each shared dialog on a DialogSession, which creates the barrier and the frame. Helpers
 * fill the frame's body with a text, a field label or a growing field, buttons are added, and each
 * method awaits run() and maps its outcome code to the declared result. The session lives in the
 * coroutine frame, so its destructor removes the barrier and restores focus as soon as the method
 * finishes. Fields are held through QPointer because the dialog can be destroyed while it is
 * awaited.
 */
#include "qtdialogpresenter.h"

#include "dialogsession.h"
#include "growingtextfield.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>

namespace {

QLabel *bodyText(DialogFrame *frame, const QString &text)
{
    auto *label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Mouse selection lets a message be copied, and plain text format keeps any markup in it from
    // being interpreted.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    frame->body()->addWidget(label);
    return label;
}

QLabel *fieldLabel(DialogFrame *frame, const QString &text)
{
    auto *label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("fieldLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }")
                             .arg(BrandColours::purple().name()));
    frame->body()->addWidget(label);
    return label;
}

QString fieldSheet(bool outlined)
{
    // The second string is spliced into "border: %1;" and completes that declaration itself,
    // giving no border except a bottom line; the outlined form draws a full border with a 4px
    // radius.
    const QString border = outlined ? QStringLiteral("1px solid #79747E")
                                    : QStringLiteral("none; border-bottom: 1px solid #49454F");
    return QStringLiteral("QPlainTextEdit { background: transparent; color: black;"
                          " font-family: \"quorvel-Regular\"; font-size: 14px; border: %1;"
                          " border-radius: %2px; }"
                          " QPlainTextEdit:focus { border-color: %3; }")
        .arg(border, outlined ? QStringLiteral("4") : QStringLiteral("0"),
             BrandColours::purple().name());
}

} // namespace

QCoro::Task<> QtDialogPresenter::info(QWidget *context, QString title, QString text,
                                      DialogIcon icon)
{
    DialogSession session(context, icon, title);
    bodyText(session.frame(), text);
    // This is the only button, and any way of closing ends the await; the outcome is ignored.
    session.frame()->addConsentingButton(translate(QStringLiteral("okay")));
    co_await session.run();
}

QCoro::Task<std::optional<bool>> QtDialogPresenter::confirmation(QWidget *context, QString message)
{
    DialogSession session(context, DialogIcon::question(),
                          translate(QStringLiteral("pleaseConfirm")));
    bodyText(session.frame(), message);
    session.frame()->addCancellingButton(translate(QStringLiteral("cancel")));
    session.frame()->addConsentingButton(translate(QStringLiteral("confirm")));
    const int outcome = co_await session.run();
    // Dismissed, from Escape, an outside click or the frame's destruction, falls through to
    // nullopt.
    if (outcome == DialogFrame::Consented)
        co_return true;
    if (outcome == DialogFrame::Refused)
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> QtDialogPresenter::input(QWidget *context, QString title,
                                                             QString label, QString initialText)
{
    DialogSession session(context, DialogIcon::input(), title);
    DialogFrame *frame = session.frame();
    fieldLabel(frame, label);
    QPointer<GrowingTextField> field =
        new GrowingTextField(GrowingTextField::EnterKey::Submits, 1, 5, frame);
    field->setObjectName(QStringLiteral("inputField"));
    field->setStyleSheet(fieldSheet(false));
    field->setPlainText(initialText);
    // Putting the cursor at the end lets typing extend the initial text.
    field->moveCursor(QTextCursor::End);
    frame->body()->addWidget(field);
    auto *error = new QLabel(translate(QStringLiteral("noEmptyName")), frame);
    error->setObjectName(QStringLiteral("fieldError"));
    error->setVisible(false);
    frame->body()->addWidget(error);

    frame->addCancellingButton(translate(QStringLiteral("cancel")));
    // Passing false stops the button from closing the dialog by itself, so the emptiness check
    // below runs first.
    QPushButton *confirm = frame->addConsentingButton(translate(QStringLiteral("confirm")), false);
    // Validation runs on submission only: an empty text fails, blanks pass untouched.
    GrowingTextField *typed = field;
    // One check shared by the button and Enter: an empty text shows the error label and keeps the
    // dialog open, while a text of blanks passes because nothing is trimmed.
    const auto submit = [frame, typed, error] {
        if (typed->toPlainText().isEmpty()) {
            error->setVisible(true);
            return;
        }
        frame->done(DialogFrame::Consented);
    };
    connectGuarded(confirm, &QPushButton::clicked, frame, submit);
    connectGuarded(typed, &GrowingTextField::submitted, frame, submit);
    // The field takes the keyboard focus once the dialog has been drawn.
    QTimer::singleShot(0, typed, [typed] { typed->setFocus(Qt::OtherFocusReason); });

    const int outcome = co_await session.run();
    // Checking field avoids reading a field that was destroyed along with the dialog; in that case
    // the result is nothing.
    if (outcome != DialogFrame::Consented || !field)
        co_return std::nullopt;
    co_return field->toPlainText();
}

QCoro::Task<std::optional<QString>> QtDialogPresenter::versionNote(QWidget *context, QString note)
{
    const QString title = translate(QStringLiteral("versionNote"));
    DialogSession session(context, DialogIcon::input(), title);
    DialogFrame *frame = session.frame();
    fieldLabel(frame, title);
    QPointer<GrowingTextField> field =
        new GrowingTextField(GrowingTextField::EnterKey::InsertsLineBreak, 3, 10, frame);
    field->setObjectName(QStringLiteral("noteField"));
    field->setStyleSheet(fieldSheet(true));
    field->setPlainText(note);
    frame->body()->addWidget(field);
    frame->addCancellingButton(translate(QStringLiteral("cancel")));
    // There is no validation here: this button closes with Consented, and an empty note is a valid
    // answer.
    frame->addConsentingButton(translate(QStringLiteral("confirm")));

    const int outcome = co_await session.run();
    if (outcome != DialogFrame::Consented || !field)
        co_return std::nullopt;
    co_return field->toPlainText();
}
