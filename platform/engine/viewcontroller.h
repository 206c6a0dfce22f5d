#pragma once

// Host-facing: Win32 types and the standard library only.

#include <engine/desktopengine.h>
#include <engine/desktopview.h>
#include <memory>

namespace qv::engine {

/// Runs an engine in a view. Creating it starts the engine, which loads the module and runs its
/// entry routine from the event loop. When that fails, the line "Failed to create view
/// controller." goes to the standard error stream and the controller has no engine and no view.
/// Destroying the controller destroys the view and shuts the engine down.
class ViewController
{
public:
    /// width and height in physical pixels.
    ViewController(int width, int height, std::unique_ptr<DesktopEngine> engine);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    DesktopEngine *engine() const { return m_engine.get(); }
    DesktopView *view() const { return m_view.get(); }
    /// Draws a frame soon, even when nothing changed.
    void forceRedraw();

private:
    std::unique_ptr<DesktopEngine> m_engine;
    std::unique_ptr<DesktopView> m_view;
};

} // namespace qv::engine
