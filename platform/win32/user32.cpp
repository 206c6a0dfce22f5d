// Windows, window classes, messages and monitors.

#include "messagequeue.h"
#include "nativewindow.h"
#include "resourcetable.h"
#include "screenmetrics.h"
#include "widestring.h"
#include "windowclassregistry.h"
#include "windowhooks.h"
#include "windowops.h"
#include "windowtable.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cwchar>
#include <windows.h>

Q_LOGGING_CATEGORY(lcWin32, "quorvel.win32")

using namespace qv::win32;

namespace {

WindowRecord *recordOrFail(HWND window)
{
    WindowRecord *record = WindowTable::instance().find(window);
    if (!record || !record->widget)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record && record->widget ? record : nullptr;
}

QWidget *parentWidgetOf(HWND parent)
{
    const WindowRecord *record = WindowTable::instance().find(parent);
    return record ? record->widget.data() : nullptr;
}

// Places widget at rect, which is physical: screen coordinates for a top-level window, client
// coordinates of the parent for a child.
void placeWidget(QWidget *widget, const QRect &physical, bool move, bool resize)
{
    QRect logical;
    if (widget->isWindow()) {
        QScreen *screen = screenAt(POINT{physical.x(), physical.y()}, MONITOR_DEFAULTTONEAREST);
        logical = toLogical(physical, ratioOf(screen));
    } else {
        logical = toLogical(physical, ratioOf(widget));
    }
    QRect target = widget->geometry();
    if (move)
        target.moveTopLeft(logical.topLeft());
    if (resize)
        target.setSize(logical.size());
    widget->setGeometry(target);
}

QRect physicalWindowRect(const QWidget *widget)
{
    const double ratio = ratioOf(widget);
    const QPoint origin =
        widget->isWindow() ? widget->geometry().topLeft() : widget->mapToGlobal(QPoint(0, 0));
    return toPhysical(QRect(origin, widget->size()), ratio);
}

// Asks the window procedure whether a hidden top-level window may be shown, as Windows does
// with WM_WINDOWPOSCHANGING: clearing SWP_SHOWWINDOW keeps it hidden.
bool showAllowed(HWND window, QWidget *widget, UINT flags)
{
    if (!widget->isWindow() || !widget->isHidden())
        return true;
    const QRect rect = physicalWindowRect(widget);
    WINDOWPOS position{
        window, nullptr, rect.x(), rect.y(), rect.width(), rect.height(), flags | SWP_SHOWWINDOW};
    deliverMessage(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    return (position.flags & SWP_SHOWWINDOW) != 0;
}

void activate(QWidget *widget)
{
    if (widget->isWindow()) {
        widget->raise();
        widget->activateWindow();
    }
}

} // namespace

namespace qv::win32 {

LRESULT deliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WindowRecord *record = WindowTable::instance().find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const WNDPROC procedure = record->procedure;
    return procedure ? procedure(window, message, wParam, lParam)
                     : DefWindowProcW(window, message, wParam, lParam);
}

QSize physicalClientSize(const WindowRecord &record)
{
    return record.widget
               ? toPhysical(QRect(QPoint(), record.widget->size()), ratioOf(record.widget)).size()
               : QSize();
}

void reportClientSize(HWND window)
{
    WindowRecord *record = WindowTable::instance().find(window);
    if (!record || !record->widget || record->destroying)
        return;
    const QSize size = physicalClientSize(*record);
    if (size == record->reportedSize)
        return;
    record->reportedSize = size;
    const Qt::WindowStates states = record->widget->windowState();
    const WPARAM kind = states & Qt::WindowMinimized   ? SIZE_MINIMIZED
                        : states & Qt::WindowMaximized ? SIZE_MAXIMIZED
                                                       : SIZE_RESTORED;
    deliverMessage(window, WM_SIZE, kind, MAKELPARAM(size.width(), size.height()));
}

void reportDpiChange(HWND window)
{
    WindowRecord *record = WindowTable::instance().find(window);
    if (!record || !record->widget || record->destroying || !record->widget->isWindow())
        return;
    QScreen *screen = screenOf(record->widget);
    const UINT dpi = dpiOf(screen);
    if (dpi == record->dpi)
        return;
    record->dpi = dpi;
    // The suggested rectangle keeps the window's logical size on the new screen.
    RECT suggested = toRect(toPhysical(record->widget->geometry(), ratioOf(screen)));
    deliverMessage(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
}

} // namespace qv::win32

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass)
{
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WindowClassRegistry::instance().add(*lpWndClass);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE)
{
    if (!lpClassName || IS_INTRESOURCE(lpClassName)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return WindowClassRegistry::instance().remove(lpClassName) ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    if (!QApplication::instance()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const WindowClass *windowClass = lpClassName && !IS_INTRESOURCE(lpClassName)
                                         ? WindowClassRegistry::instance().find(lpClassName)
                                         : nullptr;
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    QWidget *parentWidget = nullptr;
    if (hWndParent) {
        parentWidget = parentWidgetOf(hWndParent);
        if (!parentWidget) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }

    auto fresh = std::make_unique<WindowRecord>();
    fresh->className = windowClass->name;
    fresh->title = lpWindowName ? lpWindowName : L"";
    fresh->procedure = windowClass->procedure;
    fresh->instance = hInstance;
    fresh->style = dwStyle;
    fresh->exStyle = dwExStyle;
    fresh->ownsWidget = true;
    const QIcon icon = ResourceTable::instance().icon(windowClass->icon);
    const QCursor *cursor = ResourceTable::instance().cursor(windowClass->cursor);
    WindowRecord *record = WindowTable::instance().add(std::move(fresh));
    const HWND handle = record->handle;

    CREATESTRUCTW create{lpParam,
                         hInstance,
                         hMenu,
                         hWndParent,
                         nHeight,
                         nWidth,
                         Y,
                         X,
                         LONG(dwStyle),
                         lpWindowName,
                         windowClass->name.c_str(),
                         dwExStyle};
    CBT_CREATEWNDW cbt{&create, HWND_TOP};
    if (WindowHooks::instance().callCbt(HCBT_CREATEWND, WPARAM(handle), LPARAM(&cbt)) != 0) {
        WindowTable::instance().remove(handle);
        return nullptr;
    }

    auto *widget = new NativeWindow(handle, parentWidget);
    QObject::connect(widget, &QObject::destroyed,
                     [handle] { WindowTable::instance().remove(handle); });
    widget->setWindowTitle(fromWide(record->title.c_str()));
    if (!icon.isNull())
        widget->setWindowIcon(icon);
    if (cursor)
        widget->setCursor(*cursor);
    record->widget = widget;
    QScreen *screen = parentWidget ? screenOf(parentWidget)
                                   : screenAt(POINT{create.x == CW_USEDEFAULT ? 0 : create.x,
                                                    create.y == CW_USEDEFAULT ? 0 : create.y},
                                              MONITOR_DEFAULTTONEAREST);
    if (screen && !parentWidget)
        widget->setScreen(screen);
    const double ratio = ratioOf(screen);
    const QRect physical(
        create.x == CW_USEDEFAULT ? 0 : create.x, create.y == CW_USEDEFAULT ? 0 : create.y,
        create.cx == CW_USEDEFAULT ? 640 : create.cx, create.cy == CW_USEDEFAULT ? 480 : create.cy);
    widget->setGeometry(toLogical(physical, ratio));
    record->dpi = dpiOf(screen);

    if (!deliverMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (deliverMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!IsWindow(handle))
        return nullptr;
    reportClientSize(handle);
    if (dwStyle & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    WindowRecord *record = recordOrFail(hWnd);
    if (!record)
        return FALSE;
    if (record->destroying)
        return TRUE;
    if (WindowHooks::instance().callCbt(HCBT_DESTROYWND, WPARAM(hWnd), 0) != 0)
        return FALSE;
    record->destroying = true;
    QPointer<QWidget> widget = record->widget;
    const bool owned = record->ownsWidget;
    if (owned && widget)
        widget->hide();
    deliverMessage(hWnd, WM_DESTROY, 0, 0);

    // Child windows go with their parent. Widgets that the layer only adopted stay with their
    // owners: they leave the dying window instead of being deleted with it.
    std::vector<HWND> children;
    for (const WindowRecord *child : WindowTable::instance().records()) {
        if (child->handle != hWnd && child->widget && widget && child->widget->parentWidget() &&
            widget->isAncestorOf(child->widget))
            children.push_back(child->handle);
    }
    // Looked up again one by one: destroying one child may take others with it.
    for (const HWND childHandle : children) {
        WindowRecord *child = WindowTable::instance().find(childHandle);
        if (!child || !child->widget)
            continue;
        if (!child->ownsWidget) {
            child->widget->hide();
            child->widget->setParent(nullptr);
        }
        DestroyWindow(childHandle);
    }

    deliverMessage(hWnd, WM_NCDESTROY, 0, 0);
    WindowTable::instance().remove(hWnd);
    if (owned && widget)
        widget->deleteLater();
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    const WindowRecord *record = WindowTable::instance().find(hWnd);
    return record && record->widget ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd)
{
    const WindowRecord *record = WindowTable::instance().find(hWnd);
    return record && record->widget && record->widget->isVisible() ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd)
{
    const WindowRecord *record = WindowTable::instance().find(hWnd);
    return record && record->widget && record->widget->isMinimized() ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd)
{
    const WindowRecord *record = WindowTable::instance().find(hWnd);
    return record && record->widget && record->widget->isMaximized() ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    WindowRecord *record = recordOrFail(hWnd);
    if (!record)
        return FALSE;
    QWidget *widget = record->widget;
    const bool wasVisible = !widget->isHidden();
    if (!widget->isWindow()) {
        widget->setVisible(nCmdShow != SW_HIDE);
        return wasVisible ? TRUE : FALSE;
    }
    if (nCmdShow != SW_HIDE && !showAllowed(hWnd, widget, SWP_NOMOVE | SWP_NOSIZE))
        return wasVisible ? TRUE : FALSE;
    switch (nCmdShow) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        widget->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        activate(widget);
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->show();
        widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    case SW_SHOW:
        widget->show();
        activate(widget);
        break;
    default: // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT
        widget->showNormal();
        activate(widget);
        break;
    }
    reportClientSize(hWnd);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    WindowRecord *record = recordOrFail(hWnd);
    if (!record)
        return FALSE;
    QWidget *widget = record->widget;
    const bool move = !(uFlags & SWP_NOMOVE);
    const bool resize = !(uFlags & SWP_NOSIZE);
    if (move || resize)
        placeWidget(widget, QRect(X, Y, cx, cy), move, resize);
    if (!(uFlags & SWP_NOZORDER) && hWndInsertAfter == HWND_TOP)
        widget->raise();
    if ((uFlags & SWP_SHOWWINDOW) && showAllowed(hWnd, widget, uFlags))
        widget->show();
    if (uFlags & SWP_HIDEWINDOW)
        widget->hide();
    if (!(uFlags & SWP_NOACTIVATE) && widget->isVisible())
        activate(widget);
    if (!(uFlags & SWP_NOREDRAW))
        widget->update();
    reportClientSize(hWnd);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    const WindowRecord *record = recordOrFail(hWnd);
    if (!record || !lpRect)
        return FALSE;
    const QSize size = physicalClientSize(*record);
    *lpRect = RECT{0, 0, size.width(), size.height()};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    const WindowRecord *record = recordOrFail(hWnd);
    if (!record || !lpRect)
        return FALSE;
    *lpRect = toRect(physicalWindowRect(record->widget));
    return TRUE;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent)
{
    WindowRecord *record = recordOrFail(hWndChild);
    if (!record)
        return nullptr;
    QWidget *newParent = nullptr;
    if (hWndNewParent) {
        newParent = parentWidgetOf(hWndNewParent);
        if (!newParent || newParent == record->widget) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    const WindowRecord *old = WindowTable::instance().findOwner(record->widget->parentWidget());
    const HWND previous = old ? old->handle : nullptr;
    QWidget *widget = record->widget;
    const bool visible = record->style & WS_VISIBLE;
    widget->setParent(newParent);
    if (newParent)
        record->style |= WS_CHILD;
    else
        record->style &= ~DWORD(WS_CHILD);
    if (visible)
        widget->show();
    SetLastError(ERROR_SUCCESS);
    return previous;
}

HWND WINAPI GetParent(HWND hWnd)
{
    const WindowRecord *record = recordOrFail(hWnd);
    if (!record || record->widget->isWindow())
        return nullptr;
    const WindowRecord *parent = WindowTable::instance().findOwner(record->widget->parentWidget());
    return parent ? parent->handle : nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags)
{
    const WindowRecord *record = recordOrFail(hwnd);
    if (!record)
        return nullptr;
    if (gaFlags == GA_PARENT)
        return GetParent(hwnd);
    const WindowRecord *root = WindowTable::instance().findOwner(record->widget->window());
    return root ? root->handle : hwnd;
}

HWND WINAPI SetFocus(HWND hWnd)
{
    const HWND previous = GetFocus();
    if (!hWnd)
        return previous;
    WindowRecord *record = recordOrFail(hWnd);
    if (!record)
        return nullptr;
    record->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND WINAPI GetFocus(void)
{
    const WindowRecord *record = WindowTable::instance().findOwner(QApplication::focusWidget());
    return record ? record->handle : nullptr;
}

HWND WINAPI GetActiveWindow(void)
{
    const WindowRecord *record = WindowTable::instance().findOwner(QApplication::activeWindow());
    return record ? record->handle : nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd)
{
    WindowRecord *record = recordOrFail(hWnd);
    if (!record)
        return FALSE;
    activate(record->widget->window());
    return TRUE;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    const WindowRecord *record = WindowTable::instance().find(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWLP_USERDATA:
        return record->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(record->procedure ? record->procedure : &DefWindowProcW);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(record->instance);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    WindowRecord *record = WindowTable::instance().find(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const LONG_PTR previous = GetWindowLongPtrW(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_USERDATA:
        record->userData = dwNewLong;
        break;
    case GWLP_WNDPROC:
        record->procedure = reinterpret_cast<WNDPROC>(dwNewLong);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return previous;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
    const WindowRecord *record = WindowTable::instance().find(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const int length = std::min(int(record->className.size()), nMaxCount - 1);
    std::wmemcpy(lpClassName, record->className.c_str(), std::size_t(length));
    lpClassName[length] = L'\0';
    return length;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    for (const WindowRecord *record : WindowTable::instance().records()) {
        if (!record->widget || !record->widget->isWindow() || record->destroying)
            continue;
        if (lpClassName && foldCase(record->className) != foldCase(lpClassName))
            continue;
        if (lpWindowName && record->title != lpWindowName)
            continue;
        return record->handle;
    }
    return nullptr;
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return ResourceTable::instance().loadIcon(hInstance, lpIconName);
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
    return ResourceTable::instance().loadCursor(hInstance, lpCursorName);
}

BOOL WINAPI EnableNonClientDpiScaling(HWND hwnd)
{
    // Qt scales the frame of every window with its screen already.
    WindowRecord *record = WindowTable::instance().find(hwnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

UINT WINAPI GetDpiForWindow(HWND hwnd)
{
    const WindowRecord *record = WindowTable::instance().find(hwnd);
    return record && record->widget ? dpiOf(screenOf(record->widget)) : 0;
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM)
{
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam)
                         : DefWindowProcW(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return deliverMessage(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !WindowTable::instance().find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MSG message{hWnd, Msg, wParam, lParam, 0, POINT{0, 0}};
    GetCursorPos(&message.pt);
    MessageQueue::instance().post(message);
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode)
{
    MessageQueue::instance().postQuit(nExitCode);
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND, UINT, UINT)
{
    if (!lpMsg || !QCoreApplication::instance()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Qt's events are the window system's input: they run (and reach window procedures as
    // sent messages) while the thread waits for a posted message.
    while (!MessageQueue::instance().take(lpMsg)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND, UINT, UINT, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    // Sent messages (Qt's events) are delivered first, as PeekMessageW does.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    MessageQueue &queue = MessageQueue::instance();
    return (wRemoveMsg & PM_REMOVE) ? queue.take(lpMsg) : queue.peek(lpMsg);
}

BOOL WINAPI TranslateMessage(const MSG *)
{
    // Keyboard input reaches the widgets directly; no character messages are made.
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG *lpMsg)
{
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    return deliverMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId)
{
    if (idHook != WH_CBT || !lpfn || (dwThreadId != 0 && dwThreadId != GetCurrentThreadId())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return WindowHooks::instance().add(idHook, lpfn);
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk)
{
    if (!WindowHooks::instance().remove(hhk)) {
        SetLastError(ERROR_HOOK_NOT_INSTALLED);
        return FALSE;
    }
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam)
{
    return WindowHooks::instance().callNext(hhk, nCode, wParam, lParam);
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags)
{
    return monitorHandle(screenAt(pt, dwFlags));
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags)
{
    const WindowRecord *record = WindowTable::instance().find(hwnd);
    if (!record || !record->widget) {
        return dwFlags == MONITOR_DEFAULTTONULL ? nullptr
                                                : monitorHandle(QGuiApplication::primaryScreen());
    }
    return monitorHandle(screenOf(record->widget));
}

BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi)
{
    QScreen *screen = screenFromHandle(hMonitor);
    if (!screen || !lpmi || lpmi->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpmi->rcMonitor = toRect(physicalGeometry(screen));
    lpmi->rcWork = toRect(physicalWorkArea(screen));
    lpmi->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint || !QGuiApplication::instance())
        return FALSE;
    const QPoint logical = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(logical);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double ratio = ratioOf(screen);
    *lpPoint =
        POINT{LONG(std::lround(logical.x() * ratio)), LONG(std::lround(logical.y() * ratio))};
    return TRUE;
}

} // extern "C"
