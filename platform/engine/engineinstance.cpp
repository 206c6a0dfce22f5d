#include "engineinstance.h"

#include "engineview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <sys/mman.h>
#include <win32/qtbridge.h>

Q_LOGGING_CATEGORY(lcEngine, "quorvel.engine")

namespace qv::engine {

namespace {

struct SurfaceMapping
{
    void *start = nullptr;
    size_t length = 0;
};

void unmapSurface(void *info)
{
    const std::unique_ptr<SurfaceMapping> mapping(static_cast<SurfaceMapping *>(info));
    munmap(mapping->start, mapping->length);
}

// An image for the hidden frames in memory that asks for huge pages. Fresh memory costs a page
// fault per 4 KiB page at its first touch, some 900 for a window of 1280 by 720, which on a
// virtual machine is a good part of the first frame; with huge pages it is a handful. Where
// the system gives none, the memory is ordinary pages, as an ordinary image's.
QImage hiddenSurface(const QSize &size)
{
    constexpr QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    constexpr size_t hugePage = size_t(2) << 20;
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    // Room to start the image on a huge-page boundary.
    const size_t length = bytes + hugePage;
    void *start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return QImage(size, format);
    const auto address = reinterpret_cast<quintptr>(start);
    auto *aligned = reinterpret_cast<uchar *>((address + hugePage - 1) & ~quintptr(hugePage - 1));
    madvise(aligned, bytes, MADV_HUGEPAGE);
    auto mapping = std::make_unique<SurfaceMapping>(SurfaceMapping{start, length});
    return QImage(aligned, size.width(), size.height(), bytesPerLine, format, unmapSurface,
                  mapping.release());
}

} // namespace

EngineInstance::EngineInstance(Settings settings)
    : m_settings(std::move(settings))
{
    auto [native, module] = BinaryMessenger::createPair();
    // The native messenger is the engine's child, so a registrar leads back to its engine.
    m_messenger = native.release();
    m_messenger->setParent(this);
    m_moduleMessenger = std::move(module);
}

EngineInstance::~EngineInstance()
{
    // The module's widgets and objects first, then the plugins that served them.
    delete m_view.data();
    m_moduleMessenger.reset();
    m_registrars.clear();
}

bool EngineInstance::start(const QSize &physicalSize)
{
    if (m_running)
        return true;
    if (!QFileInfo(m_settings.assetFolder).isDir())
        qCWarning(lcEngine) << "asset folder not found:" << m_settings.assetFolder;
    if (!QFileInfo::exists(m_settings.icuDataFile))
        qCWarning(lcEngine) << "ICU data file not found:" << m_settings.icuDataFile;
    if (!QFileInfo::exists(m_settings.modulePath)) {
        qCWarning(lcEngine) << "module not found:" << m_settings.modulePath;
        return false;
    }
    m_module.setFileName(m_settings.modulePath);
    if (!m_module.load()) {
        qCWarning(lcEngine) << "module cannot be loaded:" << m_module.errorString();
        return false;
    }
    const QString entryName = m_settings.entryPoint.isEmpty()
                                  ? QString::fromLatin1(defaultModuleEntry)
                                  : m_settings.entryPoint;
    m_entry = reinterpret_cast<ModuleEntry>(m_module.resolve(entryName.toUtf8().constData()));
    if (!m_entry) {
        qCWarning(lcEngine) << "module has no entry routine" << entryName;
        return false;
    }

    m_view = new EngineView(this);
    QScreen *screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    m_view->resize(int(std::lround(physicalSize.width() / ratio)),
                   int(std::lround(physicalSize.height() / ratio)));

    m_context.messenger = m_moduleMessenger.get();
    m_context.rootView = m_view;
    m_context.windowFrame =
        static_cast<const QvWindowFrameTable *>(dlsym(RTLD_DEFAULT, windowFrameTableSymbol));
    m_context.arguments = m_settings.arguments;
    m_context.assetFolder = QFileInfo(m_settings.assetFolder).absoluteFilePath();
    m_running = true;
    // As a program's main starts once its runtime is up: after the host has finished the
    // window, from the event loop.
    QMetaObject::invokeMethod(this, &EngineInstance::runModule, Qt::QueuedConnection);
    return true;
}

void EngineInstance::runModule()
{
    if (m_entry && m_view)
        m_entry(&m_context);
}

EngineView *EngineInstance::view() const
{
    return m_view;
}

QString EngineInstance::assetFile(const QString &assetPath) const
{
    return QDir(m_settings.assetFolder).filePath(assetPath);
}

PluginRegistrar *EngineInstance::registrarForPlugin(const QString &pluginName)
{
    auto &registrar = m_registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<PluginRegistrar>(pluginName, m_messenger);
        registrar->setViewShownHook([engine = QPointer<EngineInstance>(this)](auto action) {
            if (engine)
                engine->addShownFrameCallback(std::move(action));
        });
        m_pluginNames.append(pluginName);
    }
    return registrar.get();
}

EngineInstance *EngineInstance::forRegistrar(const PluginRegistrar *registrar)
{
    if (!registrar || !registrar->messenger())
        return nullptr;
    return qobject_cast<EngineInstance *>(registrar->messenger()->parent());
}

void EngineInstance::addNextFrameCallback(std::function<void()> callback)
{
    m_frameCallbacks.push_back(std::move(callback));
}

void EngineInstance::addShownFrameCallback(std::function<void()> callback)
{
    m_shownFrameCallbacks.push_back(std::move(callback));
    if (m_view && m_view->isVisible())
        forceRedraw();
}

void EngineInstance::forceRedraw()
{
    if (m_frameScheduled || !m_view)
        return;
    m_frameScheduled = true;
    QMetaObject::invokeMethod(this, &EngineInstance::drawFrame, Qt::QueuedConnection);
}

void EngineInstance::drawFrame()
{
    m_frameScheduled = false;
    if (!m_view)
        return;
    if (m_view->isVisible()) {
        m_hiddenSurface = QImage();
        m_view->repaint();
    } else {
        // A hidden view still draws its frames, into an image, as a real engine renders into
        // its surface before the window is shown. The image is kept: filling fresh memory
        // costs more than drawing the frame.
        const QSize size = m_view->size().expandedTo(QSize(1, 1));
        if (m_hiddenSurface.size() != size)
            m_hiddenSurface = hiddenSurface(size);
        m_view->render(&m_hiddenSurface);
    }
    viewPainted();
}

void EngineInstance::viewPainted()
{
    if (m_finishScheduled)
        return;
    m_finishScheduled = true;
    QMetaObject::invokeMethod(this, &EngineInstance::finishFrame, Qt::QueuedConnection);
}

void EngineInstance::finishFrame()
{
    m_finishScheduled = false;
    ++m_framesDrawn;
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(m_frameCallbacks);
    for (const auto &callback : callbacks)
        callback();
    if (m_view && m_view->isVisible() && !m_shownFrameCallbacks.empty()) {
        callbacks.clear();
        callbacks.swap(m_shownFrameCallbacks);
        for (const auto &callback : callbacks)
            callback();
    }
    Q_EMIT frameDrawn();
}

void EngineInstance::reloadSystemFonts()
{
    // Qt reads the system's fonts through fontconfig, which notices added and removed files;
    // what is left is to lay out and draw the module's text again.
    if (m_view) {
        m_view->updateGeometry();
        m_view->update();
        const auto children = m_view->findChildren<QWidget *>();
        for (QWidget *child : children)
            child->update();
    }
    Q_EMIT systemFontsReloaded();
}

int EngineInstance::addMessageDelegate(MessageDelegate delegate)
{
    const int id = m_nextDelegate++;
    m_delegates.emplace_back(id, std::move(delegate));
    return id;
}

void EngineInstance::removeMessageDelegate(int id)
{
    m_delegates.erase(std::remove_if(m_delegates.begin(), m_delegates.end(),
                                     [id](const auto &entry) { return entry.first == id; }),
                      m_delegates.end());
}

std::optional<LRESULT> EngineInstance::handleTopLevelMessage(HWND window, UINT message,
                                                             WPARAM wParam, LPARAM lParam)
{
    // A copy: a delegate may remove itself or others while it runs.
    const auto delegates = m_delegates;
    for (const auto &[id, delegate] : delegates) {
        if (const std::optional<LRESULT> result = delegate(window, message, wParam, lParam))
            return result;
    }
    return std::nullopt;
}

} // namespace qv::engine
