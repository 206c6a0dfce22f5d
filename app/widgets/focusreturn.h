#pragma once

#include <QPointer>
#include <QWidget>

/// Where the keyboard focus goes back to when something that took it (a dialog over the
/// window, a page pushed over a screen) goes away.
///
/// remember() notes the widget that has the focus; restore() gives the focus back to it when
/// it can still take it (alive, not hidden, enabled, in fallback's window), else to the first
/// widget inside fallback that takes the focus by Tab, else to fallback itself, so that keys
/// never reach a covered or hidden widget.
class FocusReturn
{
public:
    void remember(QWidget *focused);
    QWidget *remembered() const { return m_widget; }
    /// Gives the focus back; returns the widget that got it (nullptr without fallback and
    /// without a remembered widget that can take it).
    QWidget *restore(QWidget *fallback) const;

    /// Whether widget can take the keyboard focus: it takes focus, is enabled, and neither it
    /// nor a parent is hidden.
    static bool canTakeFocus(const QWidget *widget);
    /// The first widget inside within that takes the focus by Tab, in the focus chain's order.
    static QWidget *firstFocusable(QWidget *within);

private:
    QPointer<QWidget> m_widget;
};
