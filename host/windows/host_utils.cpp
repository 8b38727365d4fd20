/*
 * Startup helpers for the Windows program: a debug console bound to stdout and stderr, the process
 * command line split into UTF-8 arguments, and a strict UTF-16 to UTF-8 conversion.
 */
#include "host_utils.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

#include "kelbrook_engine.h"

namespace {

bool ReopenOnConsole(FILE* stream)
{
    FILE* reopened = nullptr;
    // Success needs both a zero return and a non-null reopened stream.
    return freopen_s(&reopened, "CONOUT$", "w", stream) == 0 && reopened;
}

} // namespace

void OpenDebugConsole()
{
    if (!AllocConsole())
        return;
    if (!ReopenOnConsole(stdout))
        _dup2(_fileno(stdout), 1);
    if (!ReopenOnConsole(stderr))
        _dup2(_fileno(stdout), 2);
    // The C++ streams and the engine's own output are resynchronised after the C streams were
    // redirected.
    std::ios::sync_with_stdio();
    KelbrookEngineResyncOutputStreams();
}

std::vector<std::string> CollectArguments() { return CollectArguments(GetCommandLineW()); }

std::vector<std::string> CollectArguments(const wchar_t* commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

std::string WideToUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    const size_t characters = std::wcslen(text);
    // WideCharToMultiByte takes an int length, so longer texts are refused as empty.
    if (characters > static_cast<size_t>(INT_MAX))
        return {};

    // With -1 the count includes the terminator: L"ab" gives size 3, so length is 2.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    const int length = size - 1;
    if (length == 0)
        return {};

    std::string utf8(static_cast<size_t>(length), '\0');
    // Converting exactly characters units without the terminator writes exactly length bytes; any
    // other count means failure and yields empty.
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(characters),
                                              utf8.data(), length, nullptr, nullptr);
    if (converted != length)
        return {};
    return utf8;
}
