/*
 * Keeps screens in a QStackedWidget as a stack whose last widget is the top. push adds a screen on
 * top, replace swaps one screen in place, pop drops a screen with all above it, and replaceAll
 * clears the rest. Only push first notes the focus on the screen it covers, and every change ends
 * by focusing the new top. Removed screens are hidden, deleted later and lose their remembered
 * focus. Every operation does nothing once the stack widget is gone.
 */
#include "stacknavigator.h"

#include <QApplication>
#include <QStackedWidget>

StackNavigator::StackNavigator(QStackedWidget *stack, QObject *parent)
    : QObject(parent ? parent : stack)
    , m_stack(stack)
{}

void StackNavigator::push(std::unique_ptr<QWidget> screen)
{
    if (!m_stack)
        return;
    rememberFocus();
    // The stack reparents the widget in addWidget and owns it from then on, so the unique pointer
    // gives it up here.
    QWidget *shown = screen.release();
    m_stack->addWidget(shown);
    m_stack->setCurrentWidget(shown);
    focusTop();
}

void StackNavigator::replace(QWidget *current, std::unique_ptr<QWidget> screen)
{
    if (!m_stack)
        return;
    const int index = current ? m_stack->indexOf(current) : -1;
    if (index < 0) {
        push(std::move(screen));
        return;
    }
    QWidget *shown = screen.release();
    // Inserting at current's index puts the new screen in its place and moves current up by one
    // before it is removed, so the screens below and above keep their order.
    m_stack->insertWidget(index, shown);
    m_stack->setCurrentWidget(shown);
    remove(current);
    focusTop();
}

void StackNavigator::pop(QWidget *current)
{
    if (!m_stack)
        return;
    const int index = m_stack->indexOf(current);
    if (index < 0)
        return;
    // Removes from the top down to and including current. For example, with 4 screens and current
    // at index 1, indices 3, 2 and 1 go and index 0 becomes the top.
    while (m_stack->count() > index)
        remove(m_stack->widget(m_stack->count() - 1));
    if (m_stack->count() > 0)
        m_stack->setCurrentIndex(m_stack->count() - 1);
    focusTop();
}

void StackNavigator::replaceAll(std::unique_ptr<QWidget> screen)
{
    if (!m_stack)
        return;
    QWidget *shown = screen.release();
    const int old = m_stack->count();
    m_stack->addWidget(shown);
    m_stack->setCurrentWidget(shown);
    // The new screen is appended and shown before the old ones go, so indices 0 to old-1 are still
    // exactly the old screens.
    for (int i = old - 1; i >= 0; --i)
        remove(m_stack->widget(i));
    focusTop();
}

bool StackNavigator::contains(const QWidget *screen) const
{
    return m_stack && screen && m_stack->indexOf(const_cast<QWidget *>(screen)) >= 0;
}

QWidget *StackNavigator::current() const
{
    return m_stack ? m_stack->currentWidget() : nullptr;
}

int StackNavigator::depth() const
{
    return m_stack ? m_stack->count() : 0;
}

void StackNavigator::rememberFocus()
{
    QWidget *top = m_stack->currentWidget();
    QWidget *focused = QApplication::focusWidget();
    if (top && focused && top->isAncestorOf(focused))
        m_focus[top].remember(focused);
}

void StackNavigator::focusTop()
{
    QWidget *top = m_stack->currentWidget();
    if (!top)
        return;
    // A remembered widget only counts while it is on the screen on top.
    const FocusReturn remembered = m_focus.take(top);
    if (remembered.remembered() && top->isAncestorOf(remembered.remembered())) {
        remembered.restore(top);
        return;
    }
    FocusReturn().restore(top);
}

void StackNavigator::remove(QWidget *screen)
{
    m_focus.remove(screen);
    m_stack->removeWidget(screen);
    screen->hide();
    // Deletion waits for the event loop, so a screen that pops or replaces itself from its own
    // handler is not destroyed under that handler.
    screen->deleteLater();
}
