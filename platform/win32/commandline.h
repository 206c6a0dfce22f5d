#pragma once

#include <string>
#include <vector>

namespace qv::win32 {

/// The process command line in its Windows form: one string, arguments quoted so that
/// CommandLineToArgvW gives them back unchanged.
class CommandLine
{
public:
    static CommandLine &instance();

    void setArguments(int argc, const char *const *argv);
    /// The command line; built from /proc/self/cmdline when no arguments were set.
    const std::wstring &text();

    /// Splits as CommandLineToArgvW does; an empty line gives the executable's path alone.
    static std::vector<std::wstring> split(const std::wstring &line);
    static std::wstring quote(const std::wstring &argument);
    static std::wstring executablePath();

private:
    std::wstring m_text;
    bool m_known = false;
};

} // namespace qv::win32
