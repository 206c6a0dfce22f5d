#pragma once

#include <QSize>
#include <QSizeF>
#include <functional>

/// The window-frame kit's operations on the main window, as the entry routine uses them.
/// Sizes given to it are logical pixels.
class WindowFrame
{
public:
    virtual ~WindowFrame() = default;
    /// The window's outer size in physical pixels and the DPI of its monitor.
    virtual QSize outerPhysicalSize() const = 0;
    virtual int dpi() const = 0;
    virtual void setMinimumSize(const QSizeF &size) = 0;
    virtual void setSize(const QSizeF &size) = 0;
    /// Centres the window on the work area of the monitor that holds it.
    virtual void center() = 0;
    virtual void show() = 0;
    /// Whether the window may be shown at all; while not, it stays hidden whoever shows it,
    /// until the window-ready action runs.
    virtual void setMayBeShown(bool allowed) = 0;
    /// Runs action once, when the first frame has been drawn and the window may be shown.
    virtual void setWindowReadyAction(std::function<void()> action) = 0;
};
