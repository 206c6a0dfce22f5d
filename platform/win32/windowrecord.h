#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <string>
#include <windows.h>

namespace qv::win32 {

/// What the layer knows of one window handle: the widget that stands for it and the Win32
/// state kept beside it.
struct WindowRecord
{
    HWND handle = nullptr;
    QPointer<QWidget> widget;
    std::wstring className;
    std::wstring title;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    /// Created by CreateWindowExW (the layer owns the widget) rather than adopted.
    bool ownsWidget = false;
    bool destroying = false;
    /// The last client size reported with WM_SIZE, in physical pixels.
    QSize reportedSize;
    /// The DPI last reported with WM_DPICHANGED (or at creation).
    UINT dpi = 96;
};

} // namespace qv::win32
