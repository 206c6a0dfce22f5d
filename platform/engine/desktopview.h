#pragma once

// Host-facing: Win32 types and the standard library only.

#include <windows.h>

namespace qv::engine {

class EngineInstance;

/// The engine's view as the host sees it: a native child window.
class DesktopView
{
public:
    explicit DesktopView(EngineInstance *engine)
        : m_engine(engine)
    {}

    /// The view's window; valid while the view controller lives.
    HWND nativeWindow() const;

private:
    EngineInstance *m_engine;
};

} // namespace qv::engine
