#pragma once

#include <vector>
#include <windows.h>

namespace qv::win32 {

/// The computer-based-training hooks of the thread, newest first, as Windows calls them.
class WindowHooks
{
public:
    static WindowHooks &instance();

    HHOOK add(int kind, HOOKPROC procedure);
    bool remove(HHOOK hook);
    /// Runs the CBT chain; a non-zero result from the chain refuses the operation.
    LRESULT callCbt(int code, WPARAM wParam, LPARAM lParam);
    /// Continues the chain after hook.
    LRESULT callNext(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

private:
    struct Hook
    {
        HHOOK handle;
        int kind;
        HOOKPROC procedure;
    };
    std::vector<Hook> m_hooks;
    std::uintptr_t m_next = 0x20010;
};

} // namespace qv::win32
