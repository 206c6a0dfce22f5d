#pragma once

#include "engineproject.h"
#include "win32window.h"

#include <engine/viewcontroller.h>
#include <memory>

// The host's main window: runs the engine with the application-logic module, shows the
// engine's view as its only child, registers the native plugins, shows itself once the engine
// has drawn a frame and gives the engine the first look at every message.
class HostWindow : public Win32Window
{
public:
    explicit HostWindow(const EngineProject &project);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                          LPARAM lparam) noexcept override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    void RegisterNativePlugins(qv::engine::DesktopEngine *engine);

    EngineProject project;
    std::unique_ptr<qv::engine::ViewController> view_controller;
};
