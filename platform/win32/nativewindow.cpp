#include "nativewindow.h"

#include "windowops.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPalette>

namespace qv::win32 {

NativeWindow::NativeWindow(HWND handle, QWidget *parent)
    : QWidget(parent)
    , m_handle(handle)
{}

bool NativeWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
        if (isWindow())
            deliverMessage(m_handle, WM_FONTCHANGE, 0, 0);
        break;
    case QEvent::ThemeChange:
        if (isWindow()) {
            const QRgb colour = QApplication::palette().color(QPalette::Highlight).rgba();
            deliverMessage(m_handle, WM_DWMCOLORIZATIONCOLORCHANGED, WPARAM(colour), 0);
        }
        break;
    case QEvent::ScreenChangeInternal:
        reportDpiChange(m_handle);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void NativeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reportClientSize(m_handle);
}

void NativeWindow::closeEvent(QCloseEvent *event)
{
    // Closing is the window procedure's decision: DefWindowProcW destroys the window.
    event->ignore();
    deliverMessage(m_handle, WM_CLOSE, 0, 0);
}

void NativeWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isWindow())
        deliverMessage(m_handle, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
}

} // namespace qv::win32
