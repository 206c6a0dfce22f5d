#pragma once

// The window operations that the host exports for the application logic, which calls them
// directly. Plain C: the table is found by its symbol, qv_window_frame_table. Windows are
// native window handles; sizes in logical pixels unless said otherwise. Every operation runs on
// the GUI thread and ignores a null or invalid window.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvWindowFrameTable
{
    /// 1 for this layout.
    unsigned version;
    /// The main window, recognised when it was created; null before.
    void *(*mainWindow)(void);
    /// The window's DPI.
    unsigned (*windowDpi)(void *window);
    /// The window's outer size in physical pixels.
    void (*windowSize)(void *window, int *width, int *height);
    void (*setMinimumSize)(void *window, double width, double height);
    /// 0 for either side: no limit on that side.
    void (*setMaximumSize)(void *window, double width, double height);
    void (*setSize)(void *window, double width, double height);
    /// Whether the main window may be shown; while not, it stays hidden whoever shows it (the
    /// host too). True until set otherwise, and again once the window is ready.
    void (*setMayBeShown)(int allowed);
    int (*mayBeShown)(void);
    void (*show)(void *window);
    /// Centres the window on the work area of the monitor that holds it.
    void (*centre)(void *window);
    /// Runs callback(data) once after the engine's next frame; the window may then be shown.
    void (*whenReady)(void (*callback)(void *data), void *data);
} QvWindowFrameTable;

#ifdef __cplusplus
}
#endif
