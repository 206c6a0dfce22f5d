// Registry values of the current user.

#include "registrystore.h"
#include "widestring.h"

#include <cstring>
#include <windows.h>

using namespace qv::win32;

namespace {

// Only the current-user root is served; each registry call below returns ERROR_INVALID_HANDLE for
// any other key.
bool isCurrentUser(HKEY key)
{
    return key == HKEY_CURRENT_USER;
}

// Builds the store key from the subkey, e.g. L"A\\B" becomes "HKEY_CURRENT_USER\\A\\B"; a null
// subkey gives the root path ending in one backslash.
QString keyPath(LPCWSTR subKey)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + fromWide(subKey ? subKey : L"");
}

// Maps a stored value type to its RRF_RT filter bit; any other type maps to 0, so it fails every
// filter in RegGetValueW.
DWORD allowedTypeFlag(unsigned type)
{
    return type == REG_DWORD ? RRF_RT_REG_DWORD : type == REG_SZ ? RRF_RT_REG_SZ : 0;
}

} // namespace

extern "C" {

LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                            LPDWORD pdwType, PVOID pvData, LPDWORD pcbData)
{
    if ((pvData && !pcbData) || (dwFlags & RRF_RT_ANY) == 0)
        return ERROR_INVALID_PARAMETER;
    if (!isCurrentUser(hkey))
        return ERROR_INVALID_HANDLE;
    const auto entry = RegistryStore::read(keyPath(lpSubKey), fromWide(lpValue ? lpValue : L""));
    if (!entry)
        return ERROR_FILE_NOT_FOUND;
    // The caller's filter must include the stored type: a REG_SZ entry requested with
    // RRF_RT_REG_DWORD gives 0x10 & 0x02 = 0 and so ERROR_UNSUPPORTED_TYPE.
    if ((dwFlags & allowedTypeFlag(entry->type)) == 0)
        return ERROR_UNSUPPORTED_TYPE;

    std::wstring text;
    DWORD size = sizeof(DWORD);
    if (entry->type == REG_SZ) {
        text = toWide(entry->data.toString());
        // The size counts the terminator: "abc" needs 4 units, which is 16 bytes where wchar_t is
        // 4 bytes wide.
        size = DWORD((text.size() + 1) * sizeof(wchar_t));
    }
    if (pdwType)
        *pdwType = entry->type;
    // Without a buffer the call is only a size query, and it succeeds.
    if (!pvData) {
        if (pcbData)
            *pcbData = size;
        return ERROR_SUCCESS;
    }
    // A short buffer receives nothing; the caller learns the needed size and can call again.
    if (*pcbData < size) {
        *pcbData = size;
        return ERROR_MORE_DATA;
    }
    if (entry->type == REG_DWORD) {
        const DWORD number = entry->data.toUInt();
        std::memcpy(pvData, &number, sizeof number);
    } else {
        std::memcpy(pvData, text.c_str(), size);
    }
    *pcbData = size;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD dwType,
                               LPCVOID lpData, DWORD cbData)
{
    if (!isCurrentUser(hKey))
        return ERROR_INVALID_HANDLE;
    RegistryStore::Entry entry;
    entry.type = dwType;
    if (dwType == REG_DWORD) {
        // A DWORD must arrive as exactly four bytes.
        if (!lpData || cbData != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        DWORD number = 0;
        std::memcpy(&number, lpData, sizeof number);
        entry.data = QVariant::fromValue(quint32(number));
    } else if (dwType == REG_SZ) {
        const auto *text = static_cast<const wchar_t *>(lpData);
        const int units = text ? int(cbData / sizeof(wchar_t)) : 0;
        // cbData counts bytes, not characters; one trailing NUL is dropped, and a null lpData
        // stores an empty string.
        entry.data = fromWide(text, units > 0 && text[units - 1] == 0 ? units - 1 : units);
    } else {
        return ERROR_NOT_SUPPORTED;
    }
    const bool written =
        RegistryStore::write(keyPath(lpSubKey), fromWide(lpValueName ? lpValueName : L""), entry);
    // A failed store write is reported as ERROR_ACCESS_DENIED.
    return written ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS WINAPI RegDeleteKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName)
{
    if (!isCurrentUser(hKey))
        return ERROR_INVALID_HANDLE;
    return RegistryStore::remove(keyPath(lpSubKey), fromWide(lpValueName ? lpValueName : L""))
               ? ERROR_SUCCESS
               : ERROR_FILE_NOT_FOUND;
}

} // extern "C"
