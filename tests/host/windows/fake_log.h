// One line-per-call log shared by the test doubles loaded into the host program under Wine. The
// file is named by KELBROOK_FAKE_ENGINE_LOG; each line is appended and closed at once so that the
// log survives however the program ends.
#ifndef KELBROOK_TESTS_HOST_WINDOWS_FAKE_LOG_H
#define KELBROOK_TESTS_HOST_WINDOWS_FAKE_LOG_H

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string FakeUtf8(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
FakeLog(const char* format, ...)
{
    wchar_t path[1024];
    const DWORD length = GetEnvironmentVariableW(L"KELBROOK_FAKE_ENGINE_LOG", path, 1024);
    if (length == 0 || length >= 1024)
        return;
    FILE* file = _wfopen(path, L"ab");
    if (!file)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}

// The root window's class name, for telling which window a call was about.
inline std::string FakeWindowClass(HWND window)
{
    wchar_t name[256] = L"";
    if (window)
        GetClassNameW(window, name, 256);
    return FakeUtf8(name);
}

#endif
