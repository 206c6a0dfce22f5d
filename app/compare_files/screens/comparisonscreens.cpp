/*
 * Creates the screen class for each kind and pushes it onto a QStackedWidget. Its back signal is
 * wired to pop it and return to the page shown before it.
 */
#include "comparisonscreens.h"

#include "csvcomparescreen.h"
#include "doccomparescreen.h"
#include "excelcomparescreen.h"
#include "txtcomparescreen.h"

#include <QStackedWidget>
#include <widgets/connectguarded.h>

ComparisonScreenFrame *ComparisonScreens::create(ComparisonScreenKind kind, DocComparisonInfo info,
                                                 QWidget *parent)
{
    switch (kind) {
    case ComparisonScreenKind::Txt:
        return new TxtCompareScreen(std::move(info), parent);
    case ComparisonScreenKind::Csv:
        return new CSVCompareScreen(std::move(info), parent);
    case ComparisonScreenKind::Doc:
        return new DocCompareScreen(std::move(info), parent);
    case ComparisonScreenKind::Excel:
        return new ExcelCompareScreen(std::move(info), parent);
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

StackComparisonOpener::StackComparisonOpener(QStackedWidget *navigator)
    : m_navigator(navigator)
{}

void StackComparisonOpener::open(ComparisonScreenKind kind, DocComparisonInfo info)
{
    if (!m_navigator)
        return;
    // Taken before the new screen is added, so the back action returns to this page.
    QWidget *below = m_navigator->currentWidget();
    ComparisonScreenFrame *screen = ComparisonScreens::create(kind, std::move(info), m_navigator);
    m_navigator->addWidget(screen);
    m_navigator->setCurrentWidget(screen);
    // Guarded pointers let a later close cope with the navigator or the earlier page having been
    // destroyed in the meantime.
    QPointer<QStackedWidget> navigator = m_navigator;
    QPointer<QWidget> previous = below;
    connectGuarded(screen, &ComparisonScreenFrame::closeRequested, screen,
                   [navigator, previous, screen] {
                       // Switching back before removing keeps the stack from choosing another page
                       // when its current page is taken out. Deletion is deferred because the
                       // screen is still emitting the signal.
                       if (navigator && previous)
                           navigator->setCurrentWidget(previous);
                       if (navigator)
                           navigator->removeWidget(screen);
                       screen->deleteLater();
                   });
}
