#pragma once

#include "windowframetable.h"

#include <QPointer>
#include <QSizeF>
#include <functional>
#include <vector>
#include <windows.h>

namespace qv::engine {
class EngineInstance;
}

namespace qv::plugins {

/// The process's window-frame kit: watches window creation for the main window's class,
/// centres the new window on the work area of the monitor under the pointer, keeps its minimum
/// and maximum sizes, keeps it hidden while it may not be shown (whoever shows it) and serves
/// the exported operation table.
class WindowFrameKit
{
public:
    static WindowFrameKit &instance();

    /// Starts watching window creation; done once when the kit is loaded.
    bool installCreationHook();
    void setEngine(engine::EngineInstance *engine);

    HWND mainWindow() const { return m_mainWindow; }
    void setMinimumSize(HWND window, QSizeF size);
    void setMaximumSize(HWND window, QSizeF size);
    void setSize(HWND window, QSizeF size);
    void setMayBeShown(bool allowed) { m_mayBeShown = allowed; }
    bool mayBeShown() const { return m_mayBeShown; }
    void show(HWND window);
    void centre(HWND window);
    void whenReady(std::function<void()> callback);
    void startDrag();

    static const wchar_t mainWindowClass[];

private:
    static LRESULT CALLBACK creationHook(int code, WPARAM wParam, LPARAM lParam);
    void windowCreated(HWND window, CREATESTRUCTW *create);
    void windowDestroyed(HWND window);
    /// Keeps the main window hidden while it may not be shown.
    void holdShowing(HWND window, UINT message, LPARAM lParam) const;
    void armReadyCallbacks();

    HHOOK m_hook = nullptr;
    HWND m_mainWindow = nullptr;
    bool m_mayBeShown = true;
    QPointer<engine::EngineInstance> m_engine;
    std::vector<std::function<void()>> m_readyCallbacks;
};

} // namespace qv::plugins

extern "C" const QvWindowFrameTable qv_window_frame_table;
