/*
 * Adapts the WindowFrame interface to a qv::client::WindowFrame built over the host's exported
 * table. Each override forwards to that wrapper unchanged, so sizes, dpi, showing and readiness
 * all come from the host. The adapter keeps no state of its own.
 */
#pragma once

#include "windowframe.h"

#include <client/desktop/windowframe.h>

/// The window-frame operations through the host's exported table.
class DesktopWindowFrame : public WindowFrame
{
public:
    explicit DesktopWindowFrame(const QvWindowFrameTable *table)
        : m_frame(table)
    {}

    QSize outerPhysicalSize() const override { return m_frame.outerPhysicalSize(); }
    int dpi() const override { return m_frame.dpi(); }
    void setMinimumSize(const QSizeF &size) override { m_frame.setMinimumSize(size); }
    void setSize(const QSizeF &size) override { m_frame.setSize(size); }
    void center() override { m_frame.centre(); }
    void show() override { m_frame.show(); }
    void setMayBeShown(bool allowed) override { m_frame.setMayBeShown(allowed); }
    void setWindowReadyAction(std::function<void()> action) override
    {
        // The action is moved into the wrapper, which keeps it until the host reports the window
        // ready.
        m_frame.whenReady(std::move(action));
    }

private:
    qv::client::WindowFrame m_frame;
};
