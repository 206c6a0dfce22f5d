#include "windowhooks.h"

#include <algorithm>

namespace qv::win32 {

WindowHooks &WindowHooks::instance()
{
    static WindowHooks hooks;
    return hooks;
}

HHOOK WindowHooks::add(int kind, HOOKPROC procedure)
{
    const auto handle = reinterpret_cast<HHOOK>(m_next);
    m_next += 4;
    m_hooks.insert(m_hooks.begin(), Hook{handle, kind, procedure});
    return handle;
}

bool WindowHooks::remove(HHOOK hook)
{
    const auto it = std::find_if(m_hooks.begin(), m_hooks.end(),
                                 [hook](const Hook &h) { return h.handle == hook; });
    if (it == m_hooks.end())
        return false;
    m_hooks.erase(it);
    return true;
}

LRESULT WindowHooks::callCbt(int code, WPARAM wParam, LPARAM lParam)
{
    for (const Hook &hook : m_hooks) {
        if (hook.kind == WH_CBT)
            return hook.procedure(code, wParam, lParam);
    }
    return 0;
}

LRESULT WindowHooks::callNext(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto it = std::find_if(m_hooks.begin(), m_hooks.end(),
                           [hook](const Hook &h) { return h.handle == hook; });
    if (it == m_hooks.end())
        return 0;
    const int kind = it->kind;
    for (++it; it != m_hooks.end(); ++it) {
        if (it->kind == kind)
            return it->procedure(code, wParam, lParam);
    }
    return 0;
}

} // namespace qv::win32
