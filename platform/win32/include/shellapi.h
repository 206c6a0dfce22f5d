#pragma once

// Command-line splitting of the shell.

#include <windows.h>

extern "C" {
LPWSTR *WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int *pNumArgs);
}
