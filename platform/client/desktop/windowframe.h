#pragma once

#include <QCoroTask>
#include <QSize>
#include <QSizeF>
#include <functional>

struct QvWindowFrameTable;

namespace qv::client {

/// The host's window-frame operations on the main window, called directly through the table
/// that the engine hands to the module. Without a table, or before the main window exists,
/// reads give empty values and the rest does nothing.
class WindowFrame
{
public:
    explicit WindowFrame(const QvWindowFrameTable *table);

    bool isAvailable() const;
    /// The outer size in physical pixels, and the DPI of the window's monitor.
    QSize outerPhysicalSize() const;
    int dpi() const;
    /// The outer size in logical pixels: physical / (DPI / 96).
    QSizeF outerSize() const;
    void setMinimumSize(const QSizeF &size);
    void setMaximumSize(const QSizeF &size);
    void setSize(const QSizeF &size);
    void centre();
    void show();
    void setMayBeShown(bool allowed);
    /// Runs action once, after the engine's next frame, when the window may be shown.
    void whenReady(std::function<void()> action);
    /// Starts moving the main window with the pointer (the user drags its title area).
    static QCoro::Task<> startDrag();

private:
    void *window() const;

    const QvWindowFrameTable *m_table;
};

} // namespace qv::client
