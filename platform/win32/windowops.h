#pragma once

#include "windowrecord.h"

namespace qv::win32 {

/// Sends a message to the window's procedure (DefWindowProcW for adopted windows).
LRESULT deliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// The client size in physical pixels.
QSize physicalClientSize(const WindowRecord &record);
/// Sends WM_SIZE when the client size differs from the one last reported.
void reportClientSize(HWND window);
/// Sends WM_DPICHANGED with the suggested rectangle when the window's screen has another DPI
/// than the one last reported.
void reportDpiChange(HWND window);

} // namespace qv::win32
