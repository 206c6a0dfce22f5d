#pragma once

#include <QRect>
#include <windows.h>

class QScreen;
class QWidget;

namespace qv::win32 {

// Win32 coordinates are physical pixels; Qt's are logical. A screen's physical space is its
// logical space scaled by its device pixel ratio, so DPI = 96 x ratio.

double ratioOf(const QScreen *screen);
double ratioOf(const QWidget *widget);
UINT dpiOf(const QScreen *screen);
QScreen *screenOf(const QWidget *widget);

QRect physicalGeometry(const QScreen *screen);
QRect physicalWorkArea(const QScreen *screen);
/// The screen that holds the physical point, or by flags (MONITOR_DEFAULTTO...) when none does.
QScreen *screenAt(POINT point, DWORD flags);

HMONITOR monitorHandle(QScreen *screen);
/// The screen of a monitor handle; null for a handle of a screen that has gone.
QScreen *screenFromHandle(HMONITOR monitor);

QRect toPhysical(const QRect &logical, double ratio);
QRect toLogical(const QRect &physical, double ratio);
RECT toRect(const QRect &rect);
QRect fromRect(const RECT &rect);

} // namespace qv::win32
