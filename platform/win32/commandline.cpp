/*
 * Keeps the process command line as one Windows-style wide string and converts between that string
 * and separate arguments. setArguments quotes each argument with quote and joins the results with
 * spaces. If setArguments has not been called, text builds the line from /proc/self/cmdline on its
 * first use. split undoes the quoting. One shared instance holds the text and a flag that stops
 * the file from being read a second time. When split gets an empty line, executablePath supplies
 * the program path.
 */
#include "commandline.h"

#include "widestring.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qv::win32 {

CommandLine &CommandLine::instance()
{
    // A function-local static, created on first use and shared by every caller of instance.
    static CommandLine line;
    return line;
}

void CommandLine::setArguments(int argc, const char *const *argv)
{
    // Clearing first makes a later call replace the line rather than extend it.
    m_text.clear();
    for (int i = 0; i < argc; ++i) {
        const std::wstring argument = wideFromUtf8Argument(argv[i]);
        if (i > 0)
            m_text.push_back(L' ');
        // The program name is taken up to the next quote, without escapes.
        if (i == 0)
            m_text += argument.find_first_of(L" \t") == std::wstring::npos
                          ? argument
                          : L"\"" + argument + L"\"";
        else
            m_text += quote(argument);
    }
    // From here on, text returns m_text without reading /proc again.
    m_known = true;
}

const std::wstring &CommandLine::text()
{
    if (!m_known) {
        // The file holds the arguments as NUL-terminated strings placed one after another.
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
        std::vector<const char *> argv;
        // Each pointer marks the start of one argument inside raw, so raw must outlive the
        // setArguments call below. An empty file gives zero arguments and an empty line.
        for (std::size_t start = 0; start < raw.size();) {
            argv.push_back(raw.c_str() + start);
            start = raw.find('\0', start);
            if (start == std::string::npos)
                break;
            ++start;
        }
        setArguments(int(argv.size()), argv.data());
    }
    return m_text;
}

std::wstring CommandLine::quote(const std::wstring &argument)
{
    // Returned bare only when non-empty and free of blanks and quotes; an empty argument becomes
    // "" so that split still yields it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Backslashes before the closing quote are doubled.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        // n backslashes before a quote become 2n + 1: 2n stand for the backslashes, and the last
        // one escapes the quote.
        if (argument[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted.push_back(L'"');
        } else {
            // Backslashes that are not followed by a quote are literal and stay as they are.
            quoted.append(backslashes, L'\\');
            quoted.push_back(argument[i]);
        }
    }
    quoted.push_back(L'"');
    return quoted;
}

std::vector<std::wstring> CommandLine::split(const std::wstring &line)
{
    std::vector<std::wstring> arguments;
    if (line.empty()) {
        arguments.push_back(executablePath());
        return arguments;
    }
    std::size_t i = 0;
    // The program name: up to the next quote when it starts with one, else up to white space.
    std::wstring program;
    // A quoted program name is taken verbatim up to the next quote; the closing quote is skipped
    // when present.
    if (line[0] == L'"') {
        for (i = 1; i < line.size() && line[i] != L'"'; ++i)
            program.push_back(line[i]);
        if (i < line.size())
            ++i;
    } else {
        for (; i < line.size() && line[i] != L' ' && line[i] != L'\t'; ++i)
            program.push_back(line[i]);
    }
    arguments.push_back(program);

    auto isBlank = [](wchar_t c) {
        return c == L' ' || c == L'\t';
    };
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        std::wstring argument;
        bool quoted = false;
        // Blanks end an argument only outside quotes. Example: x "a b" c\"d splits into x, a b and
        // c"d.
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == L'\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == L'\\') {
                    ++backslashes;
                    ++i;
                }
                // An even count before a quote halves, and the quote then toggles quoting; an odd
                // count halves and emits a literal quote.
                if (i < line.size() && line[i] == L'"') {
                    argument.append(backslashes / 2, L'\\');
                    if (backslashes % 2) {
                        argument.push_back(L'"');
                        ++i;
                    }
                } else {
                    argument.append(backslashes, L'\\');
                }
            } else if (line[i] == L'"') {
                ++i;
                if (quoted && i < line.size() && line[i] == L'"') {
                    // A doubled quote inside quotes is one literal quote.
                    argument.push_back(L'"');
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else {
                argument.push_back(line[i++]);
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::wstring CommandLine::executablePath()
{
    char buffer[4096];
    // One byte is kept free because readlink does not add a terminator.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    buffer[length] = '\0';
    return wideFromUtf8Argument(buffer);
}

} // namespace qv::win32
