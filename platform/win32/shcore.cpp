// Per-monitor DPI: 96 x the screen's device pixel ratio.

#include "screenmetrics.h"

#include <QScreen>
#include <shellscalingapi.h>

using namespace qv::win32;

extern "C" {

HRESULT WINAPI GetDpiForMonitor(HMONITOR hmonitor, MONITOR_DPI_TYPE dpiType, UINT *dpiX, UINT *dpiY)
{
    QScreen *screen = screenFromHandle(hmonitor);
    if (!screen || !dpiX || !dpiY)
        return E_INVALIDARG;
    if (dpiType == MDT_EFFECTIVE_DPI) {
        *dpiX = *dpiY = dpiOf(screen);
    } else {
        *dpiX = UINT(screen->physicalDotsPerInchX());
        *dpiY = UINT(screen->physicalDotsPerInchY());
    }
    return S_OK;
}

} // extern "C"
