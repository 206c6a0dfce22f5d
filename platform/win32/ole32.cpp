// COM initialisation: counted per thread, as CoInitializeEx documents.

#include <objbase.h>

namespace {

thread_local int initialisations = 0;
thread_local DWORD apartment = 0;

} // namespace

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved)
        return E_INVALIDARG;
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (initialisations > 0 && model != apartment)
        return HRESULT(0x80010106L); // RPC_E_CHANGED_MODE
    apartment = model;
    return initialisations++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize(void)
{
    if (initialisations > 0)
        --initialisations;
}

} // extern "C"
