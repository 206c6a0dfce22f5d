#include "utils.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/qtbridge.h>

namespace {

struct ArgumentCase
{
    const char *name;
    std::vector<const char *> argv;
    std::vector<std::string> expected;
};

} // namespace

TEST(CommandLineArguments, ArriveAsUtf8WithoutTheProgramNameAndKeepTheirPlaces)
{
    const std::vector<ArgumentCase> cases = {
        {"none", {"quorvel"}, {}},
        {"empty middle", {"C:/Program Files/quorvel", "a", "", "b"}, {"a", "", "b"}},
        // "\xED\xA0\x80" is the lone surrogate U+D800, as a wide command line can carry it.
        {"unpaired surrogate", {"quorvel", "x", "\xED\xA0\x80", "y"}, {"x", "", "y"}},
        {"quotes and backslashes",
         {"quorvel", "say \"hi\"", "dir\\", "a\\\\\"b", "\t"},
         {"say \"hi\"", "dir\\", "a\\\\\"b", "\t"}},
        {"beyond ASCII",
         {"quorvel", "\xC3\xBC\xE2\x82\xAC", "\xF0\x9F\x98\x80"},
         {"\xC3\xBC\xE2\x82\xAC", "\xF0\x9F\x98\x80"}},
    };
    for (const ArgumentCase &c : cases) {
        qv::win32::setProcessArguments(int(c.argv.size()), c.argv.data());
        EXPECT_EQ(CommandLineArguments(), c.expected) << c.name;
    }
}

TEST(WideToUtf8, ConvertsValidTextAndGivesEmptyForInvalidText)
{
    const wchar_t pair[] = {wchar_t(0xD83D), wchar_t(0xDE00), 0};
    const wchar_t loneHigh[] = {L'a', wchar_t(0xD800), L'b', 0};
    const wchar_t loneLow[] = {wchar_t(0xDC00), 0};
    const wchar_t reversed[] = {wchar_t(0xDE00), wchar_t(0xD83D), 0};
    EXPECT_EQ(WideToUtf8(nullptr), "");
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"quorvel"), "quorvel");
    EXPECT_EQ(WideToUtf8(L"\u00fc\u20ac"), "\xC3\xBC\xE2\x82\xAC");
    EXPECT_EQ(WideToUtf8(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(WideToUtf8(loneHigh), "");
    EXPECT_EQ(WideToUtf8(loneLow), "");
    EXPECT_EQ(WideToUtf8(reversed), "");
}
