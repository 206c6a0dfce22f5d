// The dark title bar: recorded on the window and, on X11, asked of the window manager through
// the theme-variant property that desktop window managers read.

#include "windowtable.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <dwmapi.h>

#ifdef QUORVEL_WIN32_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace qv::win32;

namespace {

// The dynamic Qt property that keeps the dark flag on the widget, so that DwmGetWindowAttribute
// can read back what DwmSetWindowAttribute stored.
const char darkTitleBarProperty[] = "qvDarkTitleBar";

void askWindowSystem([[maybe_unused]] QWidget *widget, [[maybe_unused]] bool dark)
{
#ifdef QUORVEL_WIN32_HAVE_XCB
    // Outside X11 the native interface is null, and the request is silently skipped.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    // With only_if_exists set to 0 the atom is created when missing. A failed reply gives
    // XCB_ATOM_NONE, and the reply buffer is released with free.
    auto atom = [connection](const char *name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const char *value = dark ? "dark" : "light";
    // The value is written as 8-bit UTF8_STRING data without a terminator; the flush sends the
    // request without waiting for a reply.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(widget->winId()), variant,
                        utf8, 8, uint32_t(std::strlen(value)), value);
    xcb_flush(connection);
#endif
}

} // namespace

extern "C" {

HRESULT WINAPI DwmSetWindowAttribute(HWND hwnd, DWORD dwAttribute, LPCVOID pvAttribute,
                                     DWORD cbAttribute)
{
    const WindowRecord *record = WindowTable::instance().find(hwnd);
    if (!record || !record->widget)
        return E_HANDLE;
    // The handle is checked before the arguments, so an unknown window gives E_HANDLE even when
    // the arguments are also bad. Only the dark-mode attribute is accepted.
    if (dwAttribute != DWMWA_USE_IMMERSIVE_DARK_MODE || !pvAttribute || cbAttribute != sizeof(BOOL))
        return E_INVALIDARG;
    BOOL dark = FALSE;
    // memcpy reads the BOOL without assuming that pvAttribute is aligned; any nonzero value counts
    // as dark.
    std::memcpy(&dark, pvAttribute, sizeof dark);
    record->widget->setProperty(darkTitleBarProperty, dark != FALSE);
    askWindowSystem(record->widget, dark != FALSE);
    return S_OK;
}

HRESULT WINAPI DwmGetWindowAttribute(HWND hwnd, DWORD dwAttribute, PVOID pvAttribute,
                                     DWORD cbAttribute)
{
    const WindowRecord *record = WindowTable::instance().find(hwnd);
    if (!record || !record->widget)
        return E_HANDLE;
    if (dwAttribute != DWMWA_USE_IMMERSIVE_DARK_MODE || !pvAttribute || cbAttribute != sizeof(BOOL))
        return E_INVALIDARG;
    // A window whose flag was never set reads back FALSE, because an unset property converts to
    // false.
    const BOOL dark = record->widget->property(darkTitleBarProperty).toBool() ? TRUE : FALSE;
    std::memcpy(pvAttribute, &dark, sizeof dark);
    return S_OK;
}

} // extern "C"
