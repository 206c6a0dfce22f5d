/*
 * Declares the monitor DPI kinds and GetDpiForMonitor, which GetProcAddress resolves from system
 * modules.
 */
#pragma once

// Per-monitor DPI.

#include <windows.h>

typedef enum MONITOR_DPI_TYPE
{
    MDT_EFFECTIVE_DPI = 0,
    MDT_ANGULAR_DPI = 1,
    MDT_RAW_DPI = 2,
    MDT_DEFAULT = MDT_EFFECTIVE_DPI
} MONITOR_DPI_TYPE;

extern "C" {
HRESULT WINAPI GetDpiForMonitor(HMONITOR hmonitor, MONITOR_DPI_TYPE dpiType, UINT *dpiX,
                                UINT *dpiY);
}
