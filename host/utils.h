#pragma once

#include <string>
#include <vector>

// Opens a console of the process's own and routes the standard output and error streams to it.
void AttachDebugConsole();

// The command-line arguments after the program name, as UTF-8. An argument that is not valid
// UTF-16 stays in its place as an empty string.
std::vector<std::string> CommandLineArguments();

// utf16_string as UTF-8; empty for a null pointer, an empty text or text that is not valid
// UTF-16.
std::string WideToUtf8(const wchar_t *utf16_string);
