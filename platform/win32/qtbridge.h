#pragma once

#include <string>
#include <windows.h>

class QWidget;

namespace qv::win32 {

// The Qt side of the layer, for the platform libraries that are Qt code themselves (the engine,
// the plugins) and for tests.

/// The widget that stands for a window handle; null for an invalid handle.
QWidget *widgetForHandle(HWND window);
/// The handle of widget, making widget a window of class className (style WS_CHILD |
/// WS_VISIBLE) when it has none yet. The handle goes when the widget is destroyed; the widget
/// stays owned by its caller, also after DestroyWindow.
HWND adoptWidget(QWidget *widget, const std::wstring &className);
/// The handle that widget stands for, or null.
HWND handleForWidget(const QWidget *widget);
/// The process arguments that GetCommandLineW reports, in the form main() received them.
void setProcessArguments(int argc, const char *const *argv);

} // namespace qv::win32
