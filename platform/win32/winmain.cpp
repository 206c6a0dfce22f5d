// The process entry of a Windows program here: the Qt application that the layer runs on, then
// the program's wWinMain.

#include "qtbridge.h"

#include <QApplication>
#include <cwchar>
#include <windows.h>

int main(int argc, char *argv[])
{
    // The command line is kept as the process received it, before Qt takes its own options.
    qv::win32::setProcessArguments(argc, argv);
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
    return wWinMain(GetModuleHandleW(nullptr), nullptr, rest ? rest : line, SW_SHOWDEFAULT);
}
