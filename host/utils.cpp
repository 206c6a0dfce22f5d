/*
 * Host helpers for a debug console and for reading the process command line as UTF-8.
 * CommandLineArguments splits the wide command line and converts each argument with WideToUtf8.
 */
#include "utils.h"

#include <cstdio>
#include <cwchar>
#include <engine/hostsupport.h>
#include <io.h>
#include <iostream>
#include <shellapi.h>
#include <windows.h>

// Does nothing when the process already has a console, because AllocConsole then fails.
void AttachDebugConsole()
{
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    // Resynchronises the C++ streams and the engine's output streams with the reopened standard
    // handles.
    std::ios::sync_with_stdio(true);
    qv::engine::resyncOutputStreams();
}

std::vector<std::string> CommandLineArguments()
{
    int argc = 0;
    // Re-reads the wide command line rather than trusting wWinMain's argument; the array must be
    // freed with LocalFree.
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr)
        return std::vector<std::string>();

    std::vector<std::string> command_line_arguments;
    // The program name is not an argument.
    for (int i = 1; i < argc; ++i)
        command_line_arguments.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
    return command_line_arguments;
}

std::string WideToUtf8(const wchar_t *utf16_string)
{
    if (utf16_string == nullptr)
        return std::string();
    // The count includes the terminator; 0 means the text is not valid UTF-16.
    const int count = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, -1,
                                            nullptr, 0, nullptr, nullptr);
    const int target_length = count - 1;
    if (target_length <= 0)
        return std::string();
    const int input_length = static_cast<int>(std::wcslen(utf16_string));
    std::string utf8_string(static_cast<std::size_t>(target_length), '\0');
    // Passing the explicit length without the terminator writes exactly target_length bytes and
    // adds no trailing NUL inside the string.
    const int converted_length =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length,
                              utf8_string.data(), target_length, nullptr, nullptr);
    if (converted_length == 0)
        return std::string();
    return utf8_string;
}
