// The process entry of a Windows program here: the Qt application that the layer runs on, then
// the program's wWinMain.

#include "qtbridge.h"

#include <QApplication>
#include <cwchar>
#include <future>
#include <windows.h>
#ifdef QUORVEL_WIN32_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

int main(int argc, char *argv[])
{
    // The command line is kept as the process received it, before Qt takes its own options.
    qv::win32::setProcessArguments(argc, argv);
#ifdef QUORVEL_WIN32_HAVE_FONTCONFIG
    // The toolkit loads the system's font configuration at its first font, which is much of a
    // start; loaded here on a worker while it connects to the display and the window is made,
    // the toolkit finds it ready.
    const std::future<void> fontConfiguration = std::async(std::launch::async, [] { FcInit(); });
#endif
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    LPWSTR line = GetCommandLineW();
    // wWinMain receives the command line without the program name.
    const bool quoted = line[0] == L'"';
    LPWSTR rest = quoted ? std::wcschr(line + 1, L'"') : line;
    while (rest && *rest && (quoted ? *rest == L'"' : (*rest != L' ' && *rest != L'\t')))
        ++rest;
    while (rest && (*rest == L' ' || *rest == L'\t'))
        ++rest;
    const int result =
        wWinMain(GetModuleHandleW(nullptr), nullptr, rest ? rest : line, SW_SHOWDEFAULT);
#ifdef QUORVEL_WIN32_HAVE_FONTCONFIG
    // The toolkit releases the font configuration with the application, which a program that
    // ends at once would otherwise do while the worker still loads it.
    fontConfiguration.wait();
#endif
    return result;
}
