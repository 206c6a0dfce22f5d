// Modules, errors, memory, console, command line and text conversion.

#include "commandline.h"

#include <QThread>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <dwmapi.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <shellscalingapi.h>
#include <string>
#include <unistd.h>
#include <windows.h>

using namespace qv::win32;

namespace {

// Each thread keeps its own last error, as on Windows.
thread_local DWORD lastError = ERROR_SUCCESS;

// The executable and the system libraries whose functions the layer itself provides.
const auto executableModule = reinterpret_cast<HMODULE>(std::uintptr_t(0x400000));
// Both module handles are fixed values that GetModuleHandleW and LoadLibraryA return;
// GetProcAddress and FreeLibrary recognise them by value.
const auto systemModule = reinterpret_cast<HMODULE>(std::uintptr_t(0x7ff00000));

// Takes the name by value so that it can lowercase it and strip the extension. "Shell32.DLL"
// matches as shell32, and a bare ".dll" is not stripped. A name with a directory never matches.
bool isSystemLibrary(std::string name)
{
    for (char &c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
        name.resize(name.size() - 4);
    static const std::set<std::string> names = {"user32", "kernel32", "shell32", "advapi32",
                                                "ole32",  "dwmapi",   "shcore"};
    return names.count(name) > 0;
}

// Holds the handles from successful dlopen calls, so that GetProcAddress and FreeLibrary can tell
// them apart from other values.
std::set<void *> &loadedLibraries()
{
    static std::set<void *> libraries;
    return libraries;
}

template<typename F>
FARPROC asProcedure(F *function)
{
    // Through the generic function type, as GCC asks for deliberate function casts.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// All system libraries share one handle, so any of these four names resolves from any of them. For
// example, DwmSetWindowAttribute is found through user32. Matching is exact and case-sensitive,
// and any other name gives null.
FARPROC systemProcedure(const char *name)
{
    struct Entry
    {
        const char *name;
        FARPROC procedure;
    };
    static const Entry entries[] = {
        {"EnableNonClientDpiScaling", asProcedure(&EnableNonClientDpiScaling)},
        {"GetDpiForWindow", asProcedure(&GetDpiForWindow)},
        {"GetDpiForMonitor", asProcedure(&GetDpiForMonitor)},
        {"DwmSetWindowAttribute", asProcedure(&DwmSetWindowAttribute)},
    };
    for (const Entry &entry : entries) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.procedure;
    }
    return nullptr;
}

bool hasTerminal()
{
    // Opening succeeds only when the process has a controlling terminal; O_NOCTTY keeps the open
    // from acquiring one.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// One code point from wide text at i: UTF-16 units pair up, larger units are code points.
// Returns false for an unpaired surrogate.
bool nextCodePoint(LPCWSTR text, int length, int &i, std::uint32_t &codePoint)
{
    // i always advances by at least one unit, so a failed unit is consumed. A high surrogate at
    // the end fails.
    const auto unit = static_cast<std::uint32_t>(text[i++]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i < length) {
            const auto low = static_cast<std::uint32_t>(text[i]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
                // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                return true;
            }
        }
        return false;
    }
    // A unit above 0x10FFFF can occur only where wchar_t is 32 bits, and it is rejected like a
    // lone low surrogate.
    if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit > 0x10FFFF)
        return false;
    codePoint = unit;
    return true;
}

// Expects a code point no larger than 0x10FFFF, which nextCodePoint ensures. Example: 0xE9 becomes
// 0xC3 (0xC0 | 3), then 0xA9 (0x80 | 0x29).
void appendUtf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

extern "C" {

// A null name means the executable. Non-ASCII characters become '?', so they cannot match a system
// name. Libraries loaded through LoadLibraryA are not found by name here.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName)
{
    if (!lpModuleName)
        return executableModule;
    std::string name;
    for (const wchar_t *p = lpModuleName; *p; ++p)
        name.push_back(*p < 0x80 ? char(*p) : '?');
    if (isSystemLibrary(name))
        return systemModule;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // System library names are never opened with dlopen; they resolve only the functions of
    // systemProcedure.
    if (isSystemLibrary(lpLibFileName))
        return systemModule;
    // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here. RTLD_LOCAL
    // keeps the library's symbols out of the global scope.
    void *library = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    loadedLibraries().insert(library);
    return reinterpret_cast<HMODULE>(library);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    FARPROC procedure = nullptr;
    // Ordinals are not supported, so a pointer that IS_INTRESOURCE accepts gives null.
    if (!lpProcName || IS_INTRESOURCE(lpProcName)) {
        procedure = nullptr;
    } else if (hModule == systemModule) {
        procedure = systemProcedure(lpProcName);
    } else if (loadedLibraries().count(hModule)) {
        procedure = reinterpret_cast<FARPROC>(dlsym(hModule, lpProcName));
    } else if (hModule == executableModule) {
        // RTLD_DEFAULT searches the global scope, where the layer's C-linkage functions are
        // visible by plain name.
        procedure = reinterpret_cast<FARPROC>(dlsym(RTLD_DEFAULT, lpProcName));
    }
    if (!procedure)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return procedure;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    // The fixed pseudo-modules are never unloaded; freeing them succeeds and does nothing.
    if (hLibModule == systemModule || hLibModule == executableModule)
        return TRUE;
    if (!loadedLibraries().erase(hLibModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return dlclose(hLibModule) == 0 ? TRUE : FALSE;
}

DWORD WINAPI GetLastError(void)
{
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    lastError = dwErrCode;
}

DWORD WINAPI GetCurrentThreadId(void)
{
    // The Qt thread id, truncated to 32 bits.
    return DWORD(reinterpret_cast<std::uintptr_t>(QThread::currentThreadId()));
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    // A request for zero bytes asks for one, so a successful call returns a non-null pointer that
    // LocalFree can release.
    void *memory = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes ? uBytes : 1)
                                            : std::malloc(uBytes ? uBytes : 1);
    if (!memory)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    // Always null, which is the success result; freeing null does nothing.
    return nullptr;
}

BOOL WINAPI AttachConsole(DWORD dwProcessId)
{
    // The terminal a process was started from is its parent's console; its standard streams
    // already lead there.
    if (dwProcessId != ATTACH_PARENT_PROCESS || !hasTerminal()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI AllocConsole(void)
{
    // A process here cannot open a console window of its own.
    SetLastError(hasTerminal() ? ERROR_ACCESS_DENIED : ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL WINAPI IsDebuggerPresent(void)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // 10 is the length of "TracerPid:", and atoi skips the blanks after it. Any tracing
        // process gives TRUE; a missing file gives FALSE.
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

LPWSTR WINAPI GetCommandLineW(void)
{
    // Points into the shared instance's text, and stays valid until setArguments rebuilds it.
    return const_cast<LPWSTR>(CommandLine::instance().text().c_str());
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar)
{
    if (CodePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // WC_ERR_INVALID_CHARS is the only flag allowed, and both default-character arguments must be
    // null.
    if ((dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) != 0 || lpDefaultChar || lpUsedDefaultChar) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted: L"é" gives length 2, and its output is 0xC3
    // 0xA9 0x00, so the result is 3. A positive length converts exactly that many units and adds
    // no terminator.
    const int length = cchWideChar < 0 ? int(std::wcslen(lpWideCharStr)) + 1 : cchWideChar;
    std::string out;
    for (int i = 0; i < length;) {
        std::uint32_t codePoint = 0;
        if (!nextCodePoint(lpWideCharStr, length, i, codePoint)) {
            if (dwFlags & WC_ERR_INVALID_CHARS) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            // Without the strict flag, a bad unit becomes U+FFFD, which is three bytes.
            codePoint = 0xFFFD;
        }
        appendUtf8(out, codePoint);
    }
    // cbMultiByte of 0 only reports the byte count.
    if (cbMultiByte == 0)
        return int(out.size());
    // Nothing is written when the output does not fit.
    if (int(out.size()) > cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return int(out.size());
}

} // extern "C"
