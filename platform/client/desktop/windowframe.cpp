/*
 * Calls the host's window-frame function table directly and guards each call on the table and the
 * main window. Only startDrag goes through a method channel instead. A table whose version is
 * below 1 is treated as absent. Sizes are read in physical pixels and turned into logical pixels
 * with the monitor's DPI.
 */
#include "windowframe.h"

#include <client/core/clientbinding.h>
#include <engine/methodchannel.h>
#include <memory>
#include <plugins/windowframe/windowframetable.h>

namespace qv::client {

namespace {

// Takes back ownership of the function that whenReady released, so it is freed after one run even
// when it holds no target.
void runAction(void *data)
{
    const std::unique_ptr<std::function<void()>> action(static_cast<std::function<void()> *>(data));
    if (*action)
        (*action)();
}

} // namespace

WindowFrame::WindowFrame(const QvWindowFrameTable *table)
    : m_table(table && table->version >= 1 ? table : nullptr)
{}

bool WindowFrame::isAvailable() const
{
    return window() != nullptr;
}

void *WindowFrame::window() const
{
    return m_table ? m_table->mainWindow() : nullptr;
}

QSize WindowFrame::outerPhysicalSize() const
{
    if (!isAvailable())
        return {};
    int width = 0;
    int height = 0;
    m_table->windowSize(window(), &width, &height);
    return QSize(width, height);
}

int WindowFrame::dpi() const
{
    return isAvailable() ? int(m_table->windowDpi(window())) : 96;
}

QSizeF WindowFrame::outerSize() const
{
    // For example, 1920x1080 physical pixels at 144 DPI give a scale of 1.5 and a logical size of
    // 1280x720. Without a window the DPI is 96 and the size is empty.
    const double scale = dpi() / 96.0;
    const QSize physical = outerPhysicalSize();
    return QSizeF(physical.width() / scale, physical.height() / scale);
}

void WindowFrame::setMinimumSize(const QSizeF &size)
{
    if (isAvailable())
        m_table->setMinimumSize(window(), size.width(), size.height());
}

void WindowFrame::setMaximumSize(const QSizeF &size)
{
    if (isAvailable())
        m_table->setMaximumSize(window(), size.width(), size.height());
}

void WindowFrame::setSize(const QSizeF &size)
{
    if (isAvailable())
        m_table->setSize(window(), size.width(), size.height());
}

void WindowFrame::centre()
{
    if (isAvailable())
        m_table->centre(window());
}

void WindowFrame::show()
{
    if (isAvailable())
        m_table->show(window());
}

void WindowFrame::setMayBeShown(bool allowed)
{
    // Unlike the other setters, this one needs only the table and not the window, so it can be set
    // before the window exists.
    if (m_table)
        m_table->setMayBeShown(allowed ? 1 : 0);
}

void WindowFrame::whenReady(std::function<void()> action)
{
    if (!m_table)
        return;
    auto holder = std::make_unique<std::function<void()>>(std::move(action));
    // The holder is handed to the table and is freed only when runAction receives it back.
    m_table->whenReady(&runAction, holder.release());
}

QCoro::Task<> WindowFrame::startDrag()
{
    const engine::MethodChannel channel(ClientBinding::messenger(),
                                        QStringLiteral("quorvel/window_frame"));
    co_await channel.call(QStringLiteral("startDrag"));
}

} // namespace qv::client
