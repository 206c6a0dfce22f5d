#include "resourcetable.h"

#include <QFile>
#include <QGuiApplication>

namespace qv::win32 {

ResourceTable &ResourceTable::instance()
{
    static ResourceTable table;
    return table;
}

HICON ResourceTable::loadIcon(HINSTANCE instance, LPCWSTR name)
{
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const auto id = unsigned(reinterpret_cast<std::uintptr_t>(name));
    QIcon icon;
    if (!instance) {
        if (id != 32512) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        icon = QGuiApplication::windowIcon();
    } else {
        // The suffix names the format: without one the toolkit tells it from the contents,
        // which first loads the system's whole database of file types.
        const QString path = QStringLiteral(":/qv-win32/ICON/%1.ico").arg(id);
        if (!QFile::exists(path)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        icon = QIcon(path);
    }
    const std::uintptr_t key = m_next;
    m_next += 4;
    m_icons.emplace(key, icon);
    return reinterpret_cast<HICON>(key);
}

HCURSOR ResourceTable::loadCursor(HINSTANCE instance, LPCWSTR name)
{
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    if (instance || id != 32512) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::uintptr_t key = m_next;
    m_next += 4;
    m_cursors.emplace(key, QCursor(Qt::ArrowCursor));
    return reinterpret_cast<HCURSOR>(key);
}

QIcon ResourceTable::icon(HICON handle) const
{
    const auto it = m_icons.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_icons.end() ? QIcon() : it->second;
}

const QCursor *ResourceTable::cursor(HCURSOR handle) const
{
    const auto it = m_cursors.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_cursors.end() ? nullptr : &it->second;
}

} // namespace qv::win32
