// Command-line splitting.

#include "commandline.h"

#include <cstring>
#include <shellapi.h>

using namespace qv::win32;

extern "C" {

LPWSTR *WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int *pNumArgs)
{
    if (!pNumArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::vector<std::wstring> arguments =
        CommandLine::split(lpCmdLine ? std::wstring(lpCmdLine) : std::wstring());
    // One block, freed with one LocalFree: the pointer array followed by the strings.
    std::size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    for (const std::wstring &argument : arguments)
        bytes += (argument.size() + 1) * sizeof(wchar_t);
    auto *block = static_cast<unsigned char *>(LocalAlloc(LMEM_FIXED, bytes));
    if (!block)
        return nullptr;
    auto *pointers = reinterpret_cast<LPWSTR *>(block);
    auto *text = reinterpret_cast<wchar_t *>(block + (arguments.size() + 1) * sizeof(LPWSTR));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        pointers[i] = text;
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(wchar_t));
        text += arguments[i].size() + 1;
    }
    pointers[arguments.size()] = nullptr;
    *pNumArgs = int(arguments.size());
    return pointers;
}

} // extern "C"
