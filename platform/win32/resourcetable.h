#pragma once

#include <QCursor>
#include <QIcon>
#include <map>
#include <windows.h>

namespace qv::win32 {

/// Icons and cursors handed out as handles. A program's resources are Qt resources under
/// ":/qv-win32/ICON/<id>.ico" (the build turns the resource script's icon into one).
class ResourceTable
{
public:
    static ResourceTable &instance();

    HICON loadIcon(HINSTANCE instance, LPCWSTR name);
    HCURSOR loadCursor(HINSTANCE instance, LPCWSTR name);
    QIcon icon(HICON handle) const;
    /// Null when the handle is not a cursor.
    const QCursor *cursor(HCURSOR handle) const;

private:
    std::map<std::uintptr_t, QIcon> m_icons;
    std::map<std::uintptr_t, QCursor> m_cursors;
    std::uintptr_t m_next = 0x30010;
};

} // namespace qv::win32
