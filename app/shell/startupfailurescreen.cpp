/*
 * Builds the screen shown in place of the root when start-up stops. It holds a title, then either
 * the file that failed or a generic lead-in, the problem's detail, advice that fits either case,
 * and a Quit button that runs the given callback. The texts are fixed strings rather than
 * translated ones. The content sits in a column kept near the middle of the window by stretches.
 */
#include "startupfailurescreen.h"

#include "apptheme.h"
#include "startupproblem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>

namespace {

// Every text can be selected and copied, to be looked up or sent on; the keyboard focus stays
// on Quit.
QLabel *textLabel(const QString &text, QWidget *parent, const char *name = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so a path or message that contains markup characters is shown exactly as
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The name is optional; only the lead-in lines go without one.
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

StartupFailureScreen::StartupFailureScreen(const StartupProblem &problem,
                                           std::function<void()> quit, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startupFailureScreen"));
    // Themed on its own, since it is placed in the root view instead of MyApp, which applies the
    // theme for the normal root.
    AppTheme::apply(this);

    auto *column = new QVBoxLayout;
    column->setSpacing(16);

    QLabel *title = textLabel(QStringLiteral("quorvel cannot start"), this, "startupFailureTitle");
    QFont big = title->font();
    // The title is one and a half times the inherited point size, e.g. 9 pt becomes 13.5 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(BrandColours::errorRed().name()));
    column->addWidget(title);

    // An empty file picks the generic wording, both for the lead-in here and for the advice below.
    const bool named = !problem.file.isEmpty();
    if (named) {
        column->addWidget(
            textLabel(QStringLiteral("This file is damaged or cannot be read:"), this));
        QLabel *file = textLabel(problem.file, this, "startupFailureFile");
        QFont bold = file->font();
        bold.setBold(true);
        file->setFont(bold);
        column->addWidget(file);
    } else {
        column->addWidget(textLabel(QStringLiteral("The start stopped with this error:"), this));
    }
    column->addWidget(textLabel(problem.detail, this, "startupFailureDetail"));
    column->addWidget(textLabel(
        named ? QStringLiteral("Nothing in the file was changed, and it may still hold your data: "
                               "keep it. Restore it from a backup, or ask whoever looks after "
                               "quorvel for your organisation, then start quorvel again.")
              : QStringLiteral("Start quorvel again. If this error stays, ask whoever looks "
                               "after quorvel for your organisation."),
        this, "startupFailureAdvice"));

    auto *quitButton = new QPushButton(QStringLiteral("Quit"), this);
    quitButton->setObjectName(QStringLiteral("startupFailureQuit"));
    quitButton->setDefault(true);
    // The callback is moved into the slot and checked, so an empty std::function makes Quit do
    // nothing.
    connectGuarded(quitButton, &QPushButton::clicked, this, [quit = std::move(quit)] {
        if (quit)
            quit();
    });
    auto *buttons = new QHBoxLayout;
    // The stretch pushes Quit to the right edge of the column.
    buttons->addStretch();
    buttons->addWidget(quitButton);
    column->addLayout(buttons);

    // A readable column in the middle of however large the window is.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // Stretch factors 1:4:1 give the column about two thirds of the width, e.g. about 557 of the
    // 836 px left inside a 900 px window after its margins.
    centred->addLayout(column, 4);
    centred->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    // With a stretch of 1 above and 2 below, the content sits a third of the way down the spare
    // height, above centre.
    outer->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(2);
}
