#pragma once

// Host-facing: Win32 types and the standard library only.

#include <windows.h>

namespace qv::engine {

/// The effective DPI of a monitor; 96 when it cannot be told.
UINT monitorDpi(HMONITOR monitor);
/// Brings the engine's output streams in line with a console attached after start.
void resyncOutputStreams();

} // namespace qv::engine
