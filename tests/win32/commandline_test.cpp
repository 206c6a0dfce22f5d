#include <gtest/gtest.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include <win32/commandline.h>
#include <windows.h>

namespace {

std::vector<std::wstring> split(const wchar_t *line)
{
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(line, &count);
    std::vector<std::wstring> arguments;
    for (int i = 0; argv && i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

} // namespace

TEST(CommandLineToArgvW, FollowsTheDocumentedQuotingRules)
{
    struct Case
    {
        const wchar_t *line;
        std::vector<std::wstring> expected;
    };
    const std::vector<Case> cases = {
        {LR"(prog "a b c" d e)", {L"prog", L"a b c", L"d", L"e"}},
        {LR"(prog "ab\"c" "\\" d)", {L"prog", L"ab\"c", L"\\", L"d"}},
        {LR"(prog a\\\b d"e f"g h)", {L"prog", L"a\\\\\\b", L"de fg", L"h"}},
        {LR"(prog a\\\"b c d)", {L"prog", L"a\\\"b", L"c", L"d"}},
        {LR"(prog a\\\\"b c" d e)", {L"prog", L"a\\\\b c", L"d", L"e"}},
        {LR"(prog a"b"" c d)", {L"prog", L"ab\" c d"}},
        {LR"("C:\Program Files\quorvel.exe" x)", {L"C:\\Program Files\\quorvel.exe", L"x"}},
        {L"prog \"\" end", {L"prog", L"", L"end"}},
        {L"prog   \t spaced  ", {L"prog", L"spaced"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.line), c.expected) << std::string(c.line, c.line + wcslen(c.line));
}

TEST(CommandLineToArgvW, QuotedArgumentsComeBackUnchanged)
{
    const std::vector<std::wstring> arguments = {
        L"plain",      L"",       L"two words", L"quote\"inside",
        L"trailing\\", L"\\\\\"", L"tab\there", L"\\server\\share\\"};
    std::wstring line = L"prog";
    for (const std::wstring &argument : arguments)
        line += L" " + qv::win32::CommandLine::quote(argument);
    std::vector<std::wstring> expected = {L"prog"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(split(line.c_str()), expected);
}

TEST(CommandLineToArgvW, EmptyLineGivesTheExecutableAndMissingCountFails)
{
    const std::vector<std::wstring> arguments = split(L"");
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_NE(arguments[0].find(L"win32_tests"), std::wstring::npos);
    EXPECT_EQ(CommandLineToArgvW(L"prog", nullptr), nullptr);
}

TEST(GetCommandLineW, QuotesTheProcessArgumentsForSplitting)
{
    const char *argv[] = {"/opt/my app/quorvel", "one", "", "with space", "\xC3\xBC"};
    qv::win32::CommandLine::instance().setArguments(5, argv);
    EXPECT_EQ(split(GetCommandLineW()), (std::vector<std::wstring>{L"/opt/my app/quorvel", L"one",
                                                                   L"", L"with space", L"\u00fc"}));
}

TEST(WideCharToMultiByte, MeasuresConvertsAndReportsErrorsAsDocumented)
{
    const wchar_t text[] = L"a\u00fc";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 2, nullptr, 0, nullptr, nullptr), 3);

    char small[2];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    const wchar_t lone[] = {L'x', wchar_t(0xDC01), 0};
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // Without the flag the unit becomes U+FFFD.
    char replaced[8] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, replaced, 8, nullptr, nullptr), 5);
    EXPECT_STREQ(replaced, "x\xEF\xBF\xBD");

    EXPECT_EQ(WideCharToMultiByte(1252, 0, text, -1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
