/*
 * Builds the shared layout of pushed form pages: a frameless scroll area whose lavender content
 * holds the returned column, a stacked row with two centred buttons at index 0 and an activity
 * indicator at index 1, and the grey cancel button.
 */
#include "formpage.h"

#include "activityindicator.h"
#include "appfonts.h"
#include "brandcolours.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/buttonstyle.h>
#include <widgets/elidingbutton.h>

namespace FormPage {

QVBoxLayout *scrollingColumn(QWidget *screen, QVBoxLayout *screenLayout)
{
    auto *scroll = new QScrollArea(screen);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the content follows the viewport's width and the column's margins stay at the
    // page's edges.
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("formContent"));
    // Auto-fill makes the content paint its own Window colour, so the page shows lavender rather
    // than the scroll area's background.
    content->setAutoFillBackground(true);
    QPalette page = content->palette();
    page.setColor(QPalette::Window, BrandColours::lavender());
    content->setPalette(page);
    scroll->setWidget(content);
    // Stretch 1 gives the scroll area all the height left under the bar.
    screenLayout->addWidget(scroll, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(14);
    return column;
}

QStackedWidget *buttonRow(QPushButton *first, QPushButton *second, QWidget *parent)
{
    auto *actions = new QStackedWidget(parent);
    actions->setObjectName(QStringLiteral("actions"));
    auto *buttons = new QWidget(actions);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // Reparenting into the row's page makes the stack own the buttons, whatever parent they were
    // made with.
    first->setParent(buttons);
    second->setParent(buttons);
    row->addStretch();
    row->addWidget(first);
    row->addSpacing(24);
    row->addWidget(second);
    row->addStretch();
    actions->addWidget(buttons);
    auto *busyPage = new QWidget(actions);
    auto *busyRow = new QHBoxLayout(busyPage);
    busyRow->addWidget(new ActivityIndicator(20, BrandColours::purple(), busyPage), 0,
                       Qt::AlignCenter);
    actions->addWidget(busyPage);
    // A fixed height makes both pages the same height, so the form does not move when the buttons
    // and indicator swap.
    actions->setFixedHeight(56);
    return actions;
}

QPushButton *cancelButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new ElidingButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppFonts::font(AppFonts::regularFamily(), 14));
    button->setStyleSheet(ButtonStyle::sheet(BrandColours::cancelGrey(), Qt::white));
    return button;
}

} // namespace FormPage
