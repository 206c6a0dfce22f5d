/*
 * Tests that the Registry calls read and write the per-user values kept by
 * `qv::win32::RegistryStore`. The tests cover a missing value, a set value, a case-insensitive
 * read, a deleted value, type restrictions and buffer sizes. Each test starts and ends with the
 * store file removed, so no value carries over between tests.
 */
#include "../host/testapplication.h"

#include <QFile>
#include <gtest/gtest.h>
#include <win32/registrystore.h>
#include <windows.h>

namespace {

// Key under `HKEY_CURRENT_USER` that holds the `AppsUseLightTheme` value both tests use.
const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application is made before the store file is touched, because `path()` may depend on
        // it; removing the file then leaves every value missing.
        qv::testing::application();
        QFile::remove(qv::win32::RegistryStore::path());
    }
    // Removes whatever the test wrote, so a later test or program sees no leftover value.
    void TearDown() override { QFile::remove(qv::win32::RegistryStore::path()); }
};

} // namespace

TEST_F(Registry, ThemeValueIsMissingWithoutADesktopUntilSet)
{
    // Starts at 7 so that the later check for 0 proves the read really wrote the buffer.
    DWORD value = 7;
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                           &value, &size),
              ERROR_FILE_NOT_FOUND);

    const DWORD dark = 0;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &dark,
                              sizeof dark),
              ERROR_SUCCESS);
    DWORD type = 0;
    // The name is given in lower case, so this read passes only if value names match regardless of
    // case.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"appsuselighttheme", RRF_RT_REG_DWORD, &type,
                           &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, DWORD(sizeof(DWORD)));
    // Kept in the per-user store file, so another process reads it too.
    EXPECT_TRUE(QFile::exists(qv::win32::RegistryStore::path()));

    // After the delete the same read falls back to `ERROR_FILE_NOT_FOUND`, as before the set.
    EXPECT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme"), ERROR_SUCCESS);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                           &value, &size),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, TypeRestrictionAndBufferSizeAreChecked)
{
    // `sizeof text` counts the terminating null: 6 wide characters, 12 bytes.
    const wchar_t text[] = L"light";
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_SZ, text, sizeof text),
        ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    // A `REG_SZ` value read with the `DWORD`-only restriction fails on type before any size check.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                           &value, &size),
              ERROR_UNSUPPORTED_TYPE);

    // 3 wide characters are 6 bytes, fewer than the 12 stored, so the read fails and reports the
    // 12 bytes it needs in `bufferSize`.
    wchar_t buffer[3];
    DWORD bufferSize = sizeof buffer;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", RRF_RT_REG_SZ, nullptr,
                           buffer, &bufferSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(bufferSize, DWORD(sizeof text));

    // 8 wide characters, 16 bytes, hold "light" and its null.
    wchar_t whole[8];
    DWORD wholeSize = sizeof whole;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", RRF_RT_REG_SZ, nullptr,
                           whole, &wholeSize),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(whole), L"light");

    const DWORD bad = 1;
    // A `REG_DWORD` must be given 4 bytes; 2 is refused.
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"X", REG_DWORD, &bad, 2),
              ERROR_INVALID_PARAMETER);
}
