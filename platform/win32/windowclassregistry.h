#pragma once

#include <map>
#include <string>
#include <windows.h>

namespace qv::win32 {

struct WindowClass
{
    std::wstring name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    ATOM atom = 0;
};

/// The registered window classes of the process, by case-folded name.
class WindowClassRegistry
{
public:
    static WindowClassRegistry &instance();

    /// Registers the class; 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken.
    ATOM add(const WNDCLASSW &description);
    /// Unregisters; fails while windows of the class exist or when it was never registered.
    bool remove(const std::wstring &name);
    const WindowClass *find(const std::wstring &name) const;

private:
    std::map<std::wstring, WindowClass> m_classes;
    ATOM m_nextAtom = 0xC000;
};

} // namespace qv::win32
