/*
 * Controls the host's main Win32 window through one process-wide instance. A creation hook on the
 * loading thread records the top-level window of class mainWindowClass and centres it before it
 * appears. Once setEngine has run, a message delegate keeps that window hidden until m_mayBeShown
 * is set, either by setMayBeShown or when a ready batch runs on the next engine frame. Size limits
 * go through the window's Qt widget, size and position through Win32, and the exported C table
 * offers these calls with plain types.
 */
#include "windowframekit.h"

#include <QLoggingCategory>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cwchar>
#include <engine/engineinstance.h>
#include <engine/engineview.h>
#include <optional>
#include <win32/qtbridge.h>

Q_LOGGING_CATEGORY(lcWindowFrame, "quorvel.plugins.windowframe")

namespace qv::plugins {

// windowCreated compares each new window's class name with this; only a match can become the main
// window.
const wchar_t WindowFrameKit::mainWindowClass[] = L"VIRELL_RUNNER_WIN32_WINDOW";

namespace {

double scaleOf(HWND window)
{
    const UINT dpi = GetDpiForWindow(window);
    // A dpi of zero, which GetDpiForWindow gives for a bad handle, counts as scale 1; 144 dpi
    // gives 1.5.
    return dpi ? dpi / 96.0 : 1.0;
}

int physical(double logical, double scale)
{
    return int(std::lround(logical * scale));
}

// Watching starts when the kit is loaded with the host, before the host creates its window.
const bool hookInstalled = WindowFrameKit::instance().installCreationHook();

} // namespace

WindowFrameKit &WindowFrameKit::instance()
{
    static WindowFrameKit kit;
    return kit;
}

bool WindowFrameKit::installCreationHook()
{
    // Installing only once makes repeated calls harmless; the hook sees only windows created on
    // the calling thread.
    if (!m_hook)
        m_hook =
            SetWindowsHookExW(WH_CBT, &WindowFrameKit::creationHook, nullptr, GetCurrentThreadId());
    return m_hook != nullptr;
}

LRESULT CALLBACK WindowFrameKit::creationHook(int code, WPARAM wParam, LPARAM lParam)
{
    WindowFrameKit &kit = instance();
    const auto window = reinterpret_cast<HWND>(wParam);
    // For a creation the hook receives the create parameters before the window exists, so changes
    // to them take effect.
    if (code == HCBT_CREATEWND)
        kit.windowCreated(window, reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs);
    else if (code == HCBT_DESTROYWND)
        kit.windowDestroyed(window);
    return CallNextHookEx(kit.m_hook, code, wParam, lParam);
}

void WindowFrameKit::windowCreated(HWND window, CREATESTRUCTW *create)
{
    // Only a top-level window of the main class is taken; child windows and other classes are
    // ignored.
    if (!create->lpszClass || std::wcscmp(create->lpszClass, mainWindowClass) != 0 ||
        create->hwndParent)
        return;
    m_mainWindow = window;
    // Centred on the work area of the monitor under the pointer, at the size asked for.
    POINT pointer{0, 0};
    GetCursorPos(&pointer);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &info)) {
        const RECT &work = info.rcWork;
        // For a work area 1920 wide and a window 800 wide, x is 560 from the area's left edge.
        create->x = work.left + (work.right - work.left - create->cx) / 2;
        create->y = work.top + (work.bottom - work.top - create->cy) / 2;
    }
}

void WindowFrameKit::windowDestroyed(HWND window)
{
    // The main handle is cleared so later calls do not use a dead window.
    if (window == m_mainWindow)
        m_mainWindow = nullptr;
}

void WindowFrameKit::setEngine(engine::EngineInstance *engine)
{
    m_engine = engine;
    if (engine) {
        // The delegate returns an empty result and only edits the message's WINDOWPOS in place.
        engine->addMessageDelegate([this](HWND window, UINT message, WPARAM, LPARAM lParam) {
            holdShowing(window, message, lParam);
            return std::optional<LRESULT>();
        });
    }
    armReadyCallbacks();
}

void WindowFrameKit::holdShowing(HWND window, UINT message, LPARAM lParam) const
{
    // The host shows its window after the engine's first frame; the application may want it
    // shown only once it has its content and its size.
    if (message != WM_WINDOWPOSCHANGING || m_mayBeShown || window != m_mainWindow)
        return;
    auto *position = reinterpret_cast<WINDOWPOS *>(lParam);
    // Clearing only the show flag keeps the window hidden while the rest of the position change
    // goes through.
    if (position)
        position->flags &= ~UINT(SWP_SHOWWINDOW);
}

void WindowFrameKit::setMinimumSize(HWND window, QSizeF size)
{
    if (QWidget *widget = win32::widgetForHandle(window))
        widget->setMinimumSize(size.toSize());
}

void WindowFrameKit::setMaximumSize(HWND window, QSizeF size)
{
    if (QWidget *widget = win32::widgetForHandle(window)) {
        // A size of zero or less on an axis removes that axis's limit, so 0 by 600 caps only the
        // height.
        widget->setMaximumSize(size.width() > 0 ? int(size.width()) : QWIDGETSIZE_MAX,
                               size.height() > 0 ? int(size.height()) : QWIDGETSIZE_MAX);
    }
}

void WindowFrameKit::setSize(HWND window, QSizeF size)
{
    QWidget *widget = win32::widgetForHandle(window);
    if (!widget)
        return;
    // Within the limits, as the window system would keep it.
    const QSize bounded =
        size.toSize().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    const double scale = scaleOf(window);
    // Widget limits are in logical pixels and SetWindowPos takes physical ones, so 800 by 600 at
    // 150% becomes 1200 by 900.
    SetWindowPos(window, nullptr, 0, 0, physical(bounded.width(), scale),
                 physical(bounded.height(), scale), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowFrameKit::show(HWND window)
{
    if (!m_mayBeShown || !IsWindow(window))
        return;
    ShowWindow(window, SW_SHOW);
}

void WindowFrameKit::centre(HWND window)
{
    RECT frame{};
    if (!GetWindowRect(window, &frame))
        return;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return;
    const RECT &work = info.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Uses the window's current outer size on the monitor nearest to it; a failed query leaves the
    // window where it is.
    SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowFrameKit::whenReady(std::function<void()> callback)
{
    m_readyCallbacks.push_back(std::move(callback));
    armReadyCallbacks();
}

void WindowFrameKit::armReadyCallbacks()
{
    if (!m_engine || m_readyCallbacks.empty())
        return;
    std::vector<std::function<void()>> callbacks;
    // Swapping takes the whole pending batch, so callbacks added later go into a new batch with
    // its own frame callback.
    callbacks.swap(m_readyCallbacks);
    m_engine->addNextFrameCallback([this, callbacks = std::move(callbacks)] {
        // Set before the callbacks run, so a show() inside one is not refused.
        m_mayBeShown = true;
        for (const auto &callback : callbacks)
            callback();
    });
    // A redraw is forced so the next frame comes even when nothing else would draw.
    m_engine->forceRedraw();
}

void WindowFrameKit::startDrag()
{
    QWidget *widget = win32::widgetForHandle(m_mainWindow);
    if (widget && widget->windowHandle() && !widget->windowHandle()->startSystemMove())
        qCDebug(lcWindowFrame) << "the window system does not move windows on request";
}

} // namespace qv::plugins

namespace {

using qv::plugins::WindowFrameKit;

HWND asWindow(void *window)
{
    return static_cast<HWND>(window);
}

void *tableMainWindow()
{
    return WindowFrameKit::instance().mainWindow();
}

unsigned tableWindowDpi(void *window)
{
    const UINT dpi = GetDpiForWindow(asWindow(window));
    return dpi ? dpi : 96;
}

void tableWindowSize(void *window, int *width, int *height)
{
    RECT frame{};
    // Gives the outer frame in physical pixels; if GetWindowRect fails, the zeroed rect gives 0 by
    // 0.
    GetWindowRect(asWindow(window), &frame);
    if (width)
        *width = frame.right - frame.left;
    if (height)
        *height = frame.bottom - frame.top;
}

void tableSetMinimumSize(void *window, double width, double height)
{
    WindowFrameKit::instance().setMinimumSize(asWindow(window), QSizeF(width, height));
}

void tableSetMaximumSize(void *window, double width, double height)
{
    WindowFrameKit::instance().setMaximumSize(asWindow(window), QSizeF(width, height));
}

void tableSetSize(void *window, double width, double height)
{
    WindowFrameKit::instance().setSize(asWindow(window), QSizeF(width, height));
}

void tableSetMayBeShown(int allowed)
{
    WindowFrameKit::instance().setMayBeShown(allowed != 0);
}

int tableMayBeShown()
{
    return WindowFrameKit::instance().mayBeShown() ? 1 : 0;
}

void tableShow(void *window)
{
    WindowFrameKit::instance().show(asWindow(window));
}

void tableCentre(void *window)
{
    WindowFrameKit::instance().centre(asWindow(window));
}

void tableWhenReady(void (*callback)(void *data), void *data)
{
    if (callback)
        WindowFrameKit::instance().whenReady([callback, data] { callback(data); });
}

} // namespace

// Aggregate initialisation fills QvWindowFrameTable's fields in declaration order, so the entries
// must follow that order.
extern "C" __attribute__((visibility("default"))) const QvWindowFrameTable qv_window_frame_table = {
    1,
    &tableMainWindow,
    &tableWindowDpi,
    &tableWindowSize,
    &tableSetMinimumSize,
    &tableSetMaximumSize,
    &tableSetSize,
    &tableSetMayBeShown,
    &tableMayBeShown,
    &tableShow,
    &tableCentre,
    &tableWhenReady,
};
