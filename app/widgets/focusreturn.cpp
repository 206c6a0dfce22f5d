#include "focusreturn.h"

void FocusReturn::remember(QWidget *focused)
{
    m_widget = focused;
}

bool FocusReturn::canTakeFocus(const QWidget *widget)
{
    // Visible to its window rather than on screen: a screen pushed before its window is shown
    // still gets its first field focused for when the window appears.
    return widget && widget->isVisibleTo(widget->window()) && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
}

QWidget *FocusReturn::firstFocusable(QWidget *within)
{
    if (!within)
        return nullptr;
    for (QWidget *next = within->nextInFocusChain(); next && next != within;
         next = next->nextInFocusChain()) {
        if (within->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) &&
            !next->focusProxy() && canTakeFocus(next))
            return next;
    }
    return nullptr;
}

QWidget *FocusReturn::restore(QWidget *fallback) const
{
    QWidget *target = m_widget.data();
    const bool sameWindow = !fallback || (target && target->window() == fallback->window());
    if (!canTakeFocus(target) || !sameWindow)
        target = firstFocusable(fallback);
    if (!target)
        target = fallback;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    return target;
}
