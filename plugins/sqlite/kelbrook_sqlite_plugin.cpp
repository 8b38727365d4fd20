/*
 * Supplies the engine with a table of SQLite's version-query functions and registers it through a
 * host's registrar. When SQLite is linked in, the table points straight at its functions.
 * Otherwise, on Windows, sqlite3.dll is loaded on first use from the folder holding this plug-in,
 * and its three exports are looked up. FindLibrary keeps its result, including a failed load in
 * the Windows case, so later registrations get the same table or the same null. The registration
 * entry point reports a failed load or a duplicate registration on stderr and gives nothing back
 * to the caller.
 */
#include "kelbrook_sqlite_plugin.h"

#include <cstdio>

#if KELBROOK_SQLITE_LINKED
#  include <sqlite3.h>
#elif defined(_WIN32)
#  include <windows.h>

#  include <string>
#else
#  error "The SQLite plug-in needs SQLite linked in, or Windows to load sqlite3.dll"
#endif

namespace {

#if KELBROOK_SQLITE_LINKED

const KelbrookSqliteLibrary* FindLibrary()
{
    // A function-local static, so the pointer handed to the registrar stays valid for the rest of
    // the program.
    static const KelbrookSqliteLibrary library{sizeof(KelbrookSqliteLibrary), &sqlite3_libversion,
                                               &sqlite3_libversion_number, &sqlite3_sourceid};
    return &library;
}

#else

// The folder this plug-in was loaded from, with a trailing separator; empty when unknown.
std::wstring PluginFolder()
{
    HMODULE self = nullptr;
    // Asks for the module that contains PluginFolder itself, which is this plug-in and not the
    // host executable; UNCHANGED_REFCOUNT means no FreeLibrary is owed for the handle.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&PluginFolder), &self)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    // GetModuleFileNameW truncates a path that does not fit and returns the buffer size, so a
    // length equal to the size means grow and retry: 260, 520, 1040 and so on, giving up once the
    // buffer has reached 32768 characters.
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    // Keeps everything up to and including the last backslash or slash, e.g. C:\App\plugins\x.dll
    // gives C:\App\plugins\.
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

template <typename Function>
Function Lookup(HMODULE module, const char* name)
{
    // Going through void* lets the FARPROC become the requested function pointer type; a missing
    // export stays null.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The SQLite library shipped beside the plug-in, loaded by its full path only (never searched
// for along the PATH or in the current folder); null when it is missing or incomplete.
const KelbrookSqliteLibrary* FindLibrary()
{
    static KelbrookSqliteLibrary library{};
    static bool attempted = false;
    // Only one load is ever tried; a zero structSize marks that the earlier try failed.
    if (attempted)
        return library.structSize ? &library : nullptr;
    attempted = true;

    const std::wstring folder = PluginFolder();
    if (folder.empty())
        return nullptr;
    // The full path keeps the search order out of it; LOAD_WITH_ALTERED_SEARCH_PATH makes the
    // DLL's own dependencies resolve from its folder first.
    HMODULE sqlite = LoadLibraryExW((folder + L"sqlite3.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!sqlite)
        return nullptr;
    KelbrookSqliteLibrary found{};
    found.libraryVersion = Lookup<const char* (*)(void)>(sqlite, "sqlite3_libversion");
    found.libraryVersionNumber = Lookup<int (*)(void)>(sqlite, "sqlite3_libversion_number");
    found.sourceId = Lookup<const char* (*)(void)>(sqlite, "sqlite3_sourceid");
    // All three exports must be present; otherwise the DLL is released and the failure is
    // remembered through the still-zero structSize.
    if (!found.libraryVersion || !found.libraryVersionNumber || !found.sourceId) {
        FreeLibrary(sqlite);
        return nullptr;
    }
    // Set last, because a nonzero structSize is what marks success for later calls.
    found.structSize = sizeof(KelbrookSqliteLibrary);
    library = found; // the library stays loaded for the life of the process
    return &library;
}

#endif

} // namespace

extern "C" void KelbrookSqlitePluginRegisterWithRegistrar(KelbrookPluginRegistrarRef registrar)
{
    if (!registrar)
        return;
    const KelbrookSqliteLibrary* library = FindLibrary();
    if (!library) {
        std::fputs("The SQLite library could not be loaded.\n", stderr);
        return;
    }
    // Fails when something is already registered under "sqlite3"; that registration is left in
    // place and the failure is only reported.
    if (!KelbrookPluginRegistrarRegisterPlugin(registrar, KELBROOK_SQLITE_LIBRARY_INTERFACE, library)) {
        std::fputs("The SQLite library is already registered.\n", stderr);
    }
}
