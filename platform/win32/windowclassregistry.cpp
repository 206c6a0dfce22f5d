#include "windowclassregistry.h"

#include "widestring.h"
#include "windowtable.h"

namespace qv::win32 {

WindowClassRegistry &WindowClassRegistry::instance()
{
    static WindowClassRegistry registry;
    return registry;
}

ATOM WindowClassRegistry::add(const WNDCLASSW &description)
{
    if (!description.lpszClassName || !description.lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::wstring key = foldCase(description.lpszClassName);
    if (m_classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass entry;
    entry.name = description.lpszClassName;
    entry.style = description.style;
    entry.procedure = description.lpfnWndProc;
    entry.instance = description.hInstance;
    entry.icon = description.hIcon;
    entry.cursor = description.hCursor;
    entry.atom = m_nextAtom++;
    m_classes.emplace(key, entry);
    return entry.atom;
}

bool WindowClassRegistry::remove(const std::wstring &name)
{
    const std::wstring key = foldCase(name);
    const auto it = m_classes.find(key);
    if (it == m_classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    if (WindowTable::instance().countOfClass(key) > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return false;
    }
    m_classes.erase(it);
    return true;
}

const WindowClass *WindowClassRegistry::find(const std::wstring &name) const
{
    const auto it = m_classes.find(foldCase(name));
    return it == m_classes.end() ? nullptr : &it->second;
}

} // namespace qv::win32
