/*
 * Routes the busy flag to a redraw signal, and passes messages and focus requests to the host only
 * while the screen is shown.
 */
#include "screenstate.h"

void ScreenState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

void ScreenState::showMessage(const QString &text, std::chrono::milliseconds duration)
{
    if (ScreenHost *h = host())
        h->showShortMessage(text, duration);
}

void ScreenState::focus(const QString &field)
{
    if (ScreenHost *h = host())
        h->focusField(field);
}
