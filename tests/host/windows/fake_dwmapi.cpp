// Stands in for the system's dwmapi.dll under Wine (loaded instead of it by a DLL override) and
// logs the title-bar attribute the host sets, so the tests can see exactly what was asked for.
#include <windows.h>

#include "fake_log.h"

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    long shown = -1;
    if (value && size == sizeof(BOOL))
        shown = *static_cast<const BOOL*>(value);
    FakeLog("DwmSetWindowAttribute attribute=%lu value=%ld size=%lu class=%s visible=%d",
            static_cast<unsigned long>(attribute), shown, static_cast<unsigned long>(size),
            FakeWindowClass(window).c_str(), IsWindowVisible(window) ? 1 : 0);
    return S_OK;
}
