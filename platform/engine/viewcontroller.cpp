/*
 * Starts an engine at the given size and builds a view over its instance only when the start
 * succeeds; otherwise it drops the engine and leaves both members null.
 */
#include "viewcontroller.h"

#include "engineinstance.h"
#include "engineview.h"

#include <QSize>
#include <iostream>
#include <win32/qtbridge.h>

namespace qv::engine {

namespace {

const wchar_t viewClassName[] = L"QUORVEL_ENGINE_VIEW";

} // namespace

HWND DesktopView::nativeWindow() const
{
    return qv::win32::adoptWidget(m_engine->view(), viewClassName);
}

ViewController::ViewController(int width, int height, std::unique_ptr<DesktopEngine> engine)
    : m_engine(std::move(engine))
{
    if (!m_engine || !m_engine->instance()->start(QSize(width, height))) {
        std::cerr << "Failed to create view controller." << std::endl;
        m_engine.reset();
        return;
    }
    m_view = std::make_unique<DesktopView>(m_engine->instance());
}

ViewController::~ViewController()
{
    // The view is reset before the engine because it was built over the engine's instance.
    m_view.reset();
    m_engine.reset();
}

void ViewController::forceRedraw()
{
    if (m_engine)
        m_engine->instance()->forceRedraw();
}

} // namespace qv::engine
