// Checks of kelbrook_rental.exe that run under Wine (see run_wine_tests.sh): unit checks of the
// host's text and command-line helpers, the program's resources, and whole runs of the program
// against the engine test double, read back from the double's log and from the window itself.
//
// Usage: kelbrook_host_checks [filter]   (runs the checks whose name contains filter)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host_utils.h"

namespace {

// Running count of failed expectations across every check. main and the per-case loops compare it
// before and after a check to print OK or FAIL, to dump a run's log, and to choose the exit
// status.
int failures = 0;
// Label printed with each failure. main sets it to the check's name, and the window-run and
// failed-start loops replace it per case.
std::string currentCheck;

// Records a failure but never stops the check. Callers write `return Fail(...)` where later steps
// would read data that is not there.
void Fail(const std::string& what)
{
    ++failures;
    std::printf("  FAILED [%s] %s\n", currentCheck.c_str(), what.c_str());
}

void Expect(bool condition, const std::string& what)
{
    if (!condition)
        Fail(what);
}

// Turns any streamable value into text for failure messages.
template <typename T>
std::string Show(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Brackets each element so that empty strings stay visible: {"", "a"} prints as {[], [a]}.
std::string Show(const std::vector<std::string>& values)
{
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ", [" : "[") + values[i] + "]";
    return out + "}";
}

// Both arguments must have the same type T, so callers wrap literals as DWORD{...}, size_t{...} or
// std::string(...).
template <typename T>
void ExpectEqual(const T& actual, const T& expected, const std::string& what)
{
    if (!(actual == expected))
        Fail(what + ": got " + Show(actual) + ", expected " + Show(expected));
}

// ---------------------------------------------------------------------------------------------
// WideToUtf8 and CollectArguments

void CheckWideToUtf8()
{
    ExpectEqual(WideToUtf8(nullptr), std::string(), "no text");
    struct Case {
        const wchar_t* text;
        std::string utf8;
    };
    // Any unpaired surrogate is expected to empty the whole result rather than drop or replace one
    // unit: "a\xD800b" gives "" and not "ab".
    const std::vector<Case> cases = {
        {L"", ""},
        {L"counter", "counter"},
        {L"\x20B9 1,00,000", "\xE2\x82\xB9 1,00,000"}, // rupee sign, 3 bytes
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},         // surrogate pair, 4 bytes
        {L"caf\x00E9", "caf\xC3\xA9"},
        {L"a\xD800"
         L"b",
         ""},              // unpaired high surrogate
        {L"\xDC00", ""},   // lone low surrogate
        {L"ok\xDBFF", ""}, // high surrogate at the end
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ExpectEqual(WideToUtf8(cases[i].text), cases[i].utf8, "WideToUtf8 of case " + Show(i));
    }
    // 100000 units at 3 bytes each must come to 300000 bytes, so a long text is converted whole.
    const std::wstring longText(100000, L'\x0915'); // Devanagari KA, 3 bytes each
    ExpectEqual(WideToUtf8(longText.c_str()).size(), size_t{300000}, "long text length");
}

void CheckCollectArguments()
{
    struct Case {
        const wchar_t* commandLine;
        std::vector<std::string> arguments;
    };
    // Expected to follow the usual Windows splitting rules. The program's own name, quoted or not,
    // is dropped. Quotes group words, and "" gives an empty argument. With 2n+1 backslashes before
    // a quote, n backslashes and a literal quote are kept: `a\\\"b` gives `a\"b`. With 2n
    // backslashes, n are kept and the quote closes the group: `"c d\\"` gives `c d\`. An argument
    // holding a lone surrogate becomes "" but keeps its position.
    const std::vector<Case> cases = {
        {L"kelbrook_rental.exe", {}},
        {L"\"C:\\Program Files\\Kelbrook\\kelbrook_rental.exe\"", {}},
        {L"kelbrook_rental.exe one two", {"one", "two"}},
        {L"\"C:\\Program Files\\k.exe\" \"hello world\" plain", {"hello world", "plain"}},
        {L"k.exe \"\" after", {"", "after"}},
        {L"k.exe a\\\\\\\"b \"c d\\\\\" e", {"a\\\"b", "c d\\", "e"}},
        {L"k.exe C:\\data\\file.txt", {"C:\\data\\file.txt"}},
        {L"k.exe \x20B9"
         L"500 \xD83D\xDE00",
         {"\xE2\x82\xB9"
          "500",
          "\xF0\x9F\x98\x80"}},
        {L"k.exe first \xD800 third", {"first", "", "third"}},
    };
    for (const Case& c : cases) {
        ExpectEqual(CollectArguments(c.commandLine), c.arguments, "CollectArguments of " + WideToUtf8(c.commandLine));
    }
}

// ---------------------------------------------------------------------------------------------
// Resources of the program file

std::wstring ProgramFolder()
{
    // Path of this checker's own program. The folder keeps its trailing separator so that names
    // can be appended to it directly.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The program under test is expected in the same folder as this checker.
std::wstring HostPath() { return ProgramFolder() + L"kelbrook_rental.exe"; }

// Reads one string from the 040904e4 string table of a version block. It returns "(missing)"
// rather than "" when the entry is absent, so that an empty value can be told apart from a missing
// one.
std::string VersionString(const std::vector<char>& block, const std::wstring& name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904e4\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value)
        return "(missing)";
    return WideToUtf8(static_cast<const wchar_t*>(value));
}

void CheckVersionBlock()
{
    const std::wstring path = HostPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return Fail("no version block");
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return Fail("version unreadable");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        return Fail("no fixed version");
    }
    // Each DWORD packs two 16-bit parts, high then low. 0x00010000 and 0x00000001 together read
    // 1.0.0.1.
    ExpectEqual(fixed->dwFileVersionMS, DWORD{0x00010000}, "file version 1.0");
    ExpectEqual(fixed->dwFileVersionLS, DWORD{0x00000001}, "file version .0.1");
    ExpectEqual(fixed->dwProductVersionMS, DWORD{0x00010000}, "product version 1.0");
    ExpectEqual(fixed->dwProductVersionLS, DWORD{0x00000001}, "product version .0.1");
    ExpectEqual(VersionString(block, L"FileVersion"), std::string("1.0.0+1"), "FileVersion");
    ExpectEqual(VersionString(block, L"ProductVersion"), std::string("1.0.0+1"), "ProductVersion");
    for (const wchar_t* name : {L"FileDescription", L"InternalName", L"ProductName"}) {
        ExpectEqual(VersionString(block, name), std::string("kelbrook_rental"), WideToUtf8(name));
    }
    ExpectEqual(VersionString(block, L"OriginalFilename"), std::string("kelbrook_rental.exe"), "OriginalFilename");
    // CompanyName is only required to be present and non-empty, not to hold any particular text.
    Expect(!VersionString(block, L"CompanyName").empty() && VersionString(block, L"CompanyName") != "(missing)",
           "CompanyName");
    Expect(VersionString(block, L"LegalCopyright").find("Copyright") != std::string::npos, "LegalCopyright");
}

// Copies a resource's raw bytes into a string, using the resource's own size so that embedded zero
// bytes are kept. Returns "" when the resource is not found or cannot be locked.
std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

// Callback for EnumResourceNamesW. Its last parameter carries a pointer to an int counter, and
// returning TRUE keeps the enumeration going.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// A 64-bit program for the graphical subsystem.
void CheckProgramKind()
{
    // Reads the whole program file into memory so the headers can be copied out of it.
    const std::string image = [] {
        std::ifstream in(HostPath().c_str(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }();
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return Fail("program file unreadable");
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof(dos));
    // e_lfanew is the offset of the NT headers. It is checked against the file size before the
    // copy so that the memcpy stays inside the image.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0
        || image.size() < static_cast<size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64)) {
        return Fail("not a program file");
    }
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof(nt));
    ExpectEqual(nt.Signature, DWORD{IMAGE_NT_SIGNATURE}, "PE signature");
    ExpectEqual(nt.FileHeader.Machine, WORD{IMAGE_FILE_MACHINE_AMD64}, "64-bit program");
    ExpectEqual(nt.OptionalHeader.Subsystem, WORD{IMAGE_SUBSYSTEM_WINDOWS_GUI}, "graphical subsystem");
}

void CheckIconAndManifest()
{
    // Loaded as a data file, so its resources can be read without running any of its code.
    HMODULE module = LoadLibraryExW(HostPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return Fail("program file not loadable as data");

    const std::string group = ResourceText(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    std::vector<std::string> images;
    // An icon group is a 6-byte header, with the entry count in bytes 4–5 (little-endian),
    // followed by 14-byte entries. Each entry holds width in byte 0, height in byte 1 and bit
    // count in bytes 6–7, and a size byte of 0 means 256. The loop stops early if the data is too
    // short: 10 entries need 6 + 140 = 146 bytes.
    if (group.size() >= 6) {
        const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
        for (int i = 0; i < count && group.size() >= static_cast<size_t>(6 + 14 * (i + 1)); ++i) {
            const char* entry = group.data() + 6 + 14 * i;
            const int width = static_cast<unsigned char>(entry[0]);
            const int height = static_cast<unsigned char>(entry[1]);
            const int bits = static_cast<unsigned char>(entry[6]) | static_cast<unsigned char>(entry[7]) << 8;
            images.push_back(Show(width ? width : 256) + "x" + Show(height ? height : 256) + "@" + Show(bits));
        }
    }
    // Both lists are sorted so that the comparison ignores the order of the entries in the group.
    std::sort(images.begin(), images.end());
    std::vector<std::string> expected = {"256x256@32", "48x48@4",  "48x48@8", "48x48@32", "32x32@4",
                                         "32x32@8",    "32x32@32", "16x16@4", "16x16@8",  "16x16@32"};
    std::sort(expected.begin(), expected.end());
    ExpectEqual(images, expected, "icon group 101 images");

    const std::string manifest = ResourceText(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char* part :
         {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        Expect(manifest.find(part) != std::string::npos, std::string("manifest holds ") + part);
    }
    // Counts manifests of every name, not just resource 1, so a second manifest under another name
    // also fails the check.
    int manifests = 0;
    EnumResourceNamesW(module, RT_MANIFEST, CountName, reinterpret_cast<LONG_PTR>(&manifests));
    ExpectEqual(manifests, 1, "exactly one manifest");
    FreeLibrary(module);
}

// ---------------------------------------------------------------------------------------------
// Whole runs of the program

constexpr DWORD kRunTimeLimitMs = 30000;

// Outcome of one run. finished stays false if the program could not be started or was killed at
// the time limit. log holds the fake engine's lines. errorOutput holds the program's standard
// output and standard error together.
struct Run {
    DWORD exitCode = 0;
    bool finished = false;
    std::vector<std::string> log;
    std::string errorOutput;
};

std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Drops a trailing '\r' so that CRLF and LF files split alike. A last line without a newline is
// still kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Writes under HKEY_CURRENT_USER. A failed write counts as a failure, but the run still goes
// ahead.
void SetDword(const wchar_t* key, const wchar_t* name, DWORD value)
{
    if (RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value)) != ERROR_SUCCESS) {
        Fail("cannot set registry value " + WideToUtf8(name));
    }
}

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// lightTheme: 0 or 1, or -1 for no value at all.
void SetTheme(int lightTheme)
{
    // -1 deletes the value. The result of the delete is ignored, so a value that is already absent
    // is fine.
    if (lightTheme < 0) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    } else {
        SetDword(kPersonalize, L"AppsUseLightTheme", static_cast<DWORD>(lightTheme));
    }
}

// Written to the registry before each run, with the theme, so that the started program starts with
// this DPI.
void SetDpi(DWORD dpi) { SetDword(L"Control Panel\\Desktop", L"LogPixels", dpi); }

// Runs the program with the given arguments (after its own name) and the given engine mode.
Run RunHost(const std::string& name, const std::wstring& arguments, const wchar_t* mode)
{
    Run run;
    const std::wstring folder = ProgramFolder();
    // One log and one output file per run name keeps the runs apart. The log is deleted first
    // because the fake log only appends, so lines from an earlier run would otherwise remain.
    const std::wstring logPath = folder + L"run_" + std::wstring(name.begin(), name.end()) + L".log";
    const std::wstring errorPath = folder + L"run_" + std::wstring(name.begin(), name.end()) + L".err";
    DeleteFileW(logPath.c_str());
    // Set in this process so that the child inherits them, since CreateProcessW is given no
    // environment of its own. An empty mode is a normal run.
    SetEnvironmentVariableW(L"KELBROOK_FAKE_ENGINE_LOG", logPath.c_str());
    SetEnvironmentVariableW(L"KELBROOK_FAKE_ENGINE_MODE", mode);

    // The handle is inheritable, and bInheritHandles is TRUE below, so the child's standard output
    // and error both go to the .err file.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE errors = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = errors;
    startup.hStdError = errors;

    const std::wstring program = HostPath();
    // The program path is quoted so that spaces in the folder do not split it. The buffer is
    // passed through data() because CreateProcessW may write into the command line.
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    PROCESS_INFORMATION process{};
    // The working directory is the program folder, which is where relative paths such as
    // data\app.so in the expected log are found.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
        Fail("cannot start kelbrook_rental.exe (error " + Show(GetLastError()) + ")");
        CloseHandle(errors);
        return run;
    }
    CloseHandle(process.hThread);
    // After the time limit the child is killed with exit code 99 and finished stays false, so the
    // exit-status checks fail as well.
    if (WaitForSingleObject(process.hProcess, kRunTimeLimitMs) == WAIT_OBJECT_0) {
        run.finished = true;
        GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
        Fail("kelbrook_rental.exe did not end within the time limit");
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(errors);
    // Cleared so that a later run or check does not inherit the previous mode.
    SetEnvironmentVariableW(L"KELBROOK_FAKE_ENGINE_MODE", nullptr);
    // Read only after the child has ended and the handles are closed. Since the fake log closes
    // the file after each line, every line written is already on disk.
    run.log = Lines(ReadFile(logPath));
    run.errorOutput = ReadFile(errorPath);
    return run;
}

// Index of the first line that begins with prefix at or after from; -1 when there is none.
int Find(const Run& run, const std::string& prefix, int from = 0)
{
    // A negative `from` is treated as 0. `rfind(prefix, 0) == 0` is a starts-with test.
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < run.log.size(); ++i) {
        if (run.log[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> LinesStarting(const Run& run, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : run.log) {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

void ExpectLine(const Run& run, const std::string& line)
{
    // Only the first line that starts with `line` is compared for exact equality.
    if (Find(run, line) < 0 || run.log[static_cast<size_t>(Find(run, line))] != line) {
        Fail("log has no line \"" + line + "\"");
    }
}

void ExpectBefore(const Run& run, const std::string& first, const std::string& second)
{
    // Compares the first occurrence of each prefix. Both must be present.
    const int a = Find(run, first), b = Find(run, second);
    Expect(a >= 0 && b >= 0 && a < b, "\"" + first + "\" comes before \"" + second + "\"");
}

void DumpLog(const Run& run)
{
    std::printf("  --- log of the run ---\n");
    for (const std::string& line : run.log)
        std::printf("  | %s\n", line.c_str());
    if (!run.errorOutput.empty())
        std::printf("  --- its output ---\n%s\n", run.errorOutput.c_str());
}

// Settings of one window run and what it should produce. dpi and lightTheme are written to the
// registry before the run.
struct WindowRun {
    std::string name;
    DWORD dpi;
    int lightTheme;         // -1: no value
    std::wstring arguments; // after the program's name
    std::vector<std::string> expectedArguments;
    std::string expectedRect; // outer rectangle left,top,right,bottom
};

void CheckWindowRun(const WindowRun& c)
{
    SetDpi(c.dpi);
    SetTheme(c.lightTheme);
    const Run run = RunHost(c.name, c.arguments, L"");
    // Taken after the run, so the log is dumped when any of the expectations below fail.
    const int before = failures;

    Expect(run.finished, "the program ended");
    ExpectEqual(run.exitCode, DWORD{0}, "exit status after a normal close");

    // Start settings and arguments.
    ExpectLine(run, "EngineCreate assets=data\\corvane_assets data=data\\icudtl.dat app=data\\app.so "
                    "entry=(null) argumentCount="
                        + Show(c.expectedArguments.size())
                        + " arguments=" + (c.expectedArguments.empty() ? "(null)" : "list") + " reserved=0,0");
    std::vector<std::string> arguments;
    // Each line starting with "Argument " carries its text between the first '[' and the last ']'.
    // A ']' inside the argument is therefore kept.
    for (const std::string& line : LinesStarting(run, "Argument ")) {
        const size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            arguments.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    ExpectEqual(arguments, c.expectedArguments, "arguments handed to the engine");

    // Window: DPI-scaled position and size, class, frame.
    ExpectLine(run, "GetMonitorDpi monitor=1 dpi=" + Show(c.dpi));
    ExpectLine(run, "Probe window class=CORVANE_RUNNER_WIN32_WINDOW title=Kelbrook Rental");
    ExpectLine(run, "Probe window rect=" + c.expectedRect);
    ExpectLine(run, "Probe window overlapped=1 visible=1 zoomed=0 iconic=0");
    ExpectLine(run, "Probe class style=" + Show(CS_HREDRAW | CS_VREDRAW) + " icon=1 cursor=1 background=0 menu=0");

    // The view was made for the client area, fills it and follows its size.
    const int clientLine = Find(run, "Probe client size=");
    const int viewLine = Find(run, "ViewControllerCreate ");
    if (clientLine >= 0 && viewLine >= 0) {
        // 18 is the length of "Probe client size=". The rest has the form WxH, so "800x600"
        // becomes "800 600" and reads as two ints.
        std::string size = run.log[static_cast<size_t>(clientLine)].substr(18);
        std::replace(size.begin(), size.end(), 'x', ' ');
        std::istringstream parts(size);
        int width = 0, height = 0;
        parts >> width >> height;
        ExpectEqual(run.log[static_cast<size_t>(viewLine)],
                    "ViewControllerCreate width=" + Show(width) + " height=" + Show(height) + " engine=1",
                    "view controller made for the client area");
    } else {
        Fail("no client size or view controller in the log");
    }
    ExpectLine(run, "Probe view parent=1 fills=1 focus=1");
    // The trailing space is part of the prefix because this line carries further fields after
    // fills=1.
    Expect(Find(run, "Probe resized fills=1 ") >= 0, "the view follows a resize");

    // The plug-in is registered under its own name before the first frame.
    ExpectLine(run, "GetPluginRegistrar name=kelbrook_sqlite_plugin");
    ExpectLine(run, "RegisterPlugin registrar=kelbrook_sqlite_plugin name=sqlite3 version=3.99.0-test");
    // Order: the view controller is made, then the plug-in is registered, then the first redraw is
    // forced.
    ExpectBefore(run, "ViewControllerCreate ", "GetPluginRegistrar ");
    ExpectBefore(run, "RegisterPlugin ", "ForceRedraw ");

    // Shown only once the first frame has been drawn.
    ExpectLine(run, "SetNextFrameCallback set=1");
    ExpectLine(run, "ForceRedraw rootVisible=0 parentIsRoot=1");
    ExpectLine(run, "FrameDrawn number=1 rootVisible=0");
    ExpectLine(run, "NextFrameCallbackDone rootVisible=1");

    // Messages go to the engine first; what it handles stops there.
    ExpectLine(run, "Probe handled result=4242");
    ExpectBefore(run, "Probe fontchange", "Offered message=WM_FONTCHANGE class=CORVANE_RUNNER_WIN32_WINDOW");
    ExpectBefore(run, "Offered message=WM_FONTCHANGE", "ReloadSystemFonts engine=1");
    ExpectLine(run, "Probe dpichanged rect=100,120,1100,820");
    // A font change sent before the engine exists happens before the view controller is made.
    // Together with the counts below, that early change is neither offered to the engine nor
    // reloads the fonts.
    ExpectBefore(run, "Probe early fontchange", "ViewControllerCreate ");
    ExpectEqual(LinesStarting(run, "Offered message=WM_FONTCHANGE").size(), size_t{1},
                "a font change before the engine runs is not offered");
    ExpectEqual(LinesStarting(run, "ReloadSystemFonts").size(), size_t{1}, "fonts reloaded only once the engine runs");

    // Title bar attribute: once at creation, before the engine starts, and again on a colour change.
    const std::vector<std::string> dwm = LinesStarting(run, "DwmSetWindowAttribute ");
    if (c.lightTheme < 0) {
        ExpectEqual(dwm.size(), size_t{0}, "no title bar attribute without the theme value");
    } else {
        const std::string expected = "DwmSetWindowAttribute attribute=20 value=" + Show(c.lightTheme == 0 ? 1 : 0)
                                     + " size=4 class=CORVANE_RUNNER_WIN32_WINDOW visible=";
        ExpectEqual(dwm.size(), size_t{2}, "title bar attribute set twice");
        if (dwm.size() == 2) {
            ExpectEqual(dwm[0], expected + "0", "title bar attribute at creation");
            ExpectEqual(dwm[1], expected + "1", "title bar attribute after the colour change");
        }
        ExpectBefore(run, "DwmSetWindowAttribute ", "EngineCreate ");
        ExpectBefore(run, "Probe colorization", "Offered message=WM_DWMCOLORIZATIONCOLORCHANGED");
    }

    // Closing releases the view controller (and with it the engine) before the program ends.
    ExpectBefore(run, "Probe close", "ViewControllerDestroy");
    ExpectEqual(LinesStarting(run, "ViewControllerDestroy").size(), size_t{1}, "released once");
    ExpectEqual(LinesStarting(run, "FrameDrawn ").size(), size_t{1}, "one frame");

    if (failures != before)
        DumpLog(run);
}

void CheckWindowRuns()
{
    // The expected rectangles scale a 10,10 origin and a 1280×720 outer size by dpi / 96. At 120
    // (×1.25) the origin becomes 12 and the size 1600×900, giving 12,12,1612,912. At 144 (×1.5)
    // they become 15 and 1920×1080. In the first command line, `x\"` keeps a literal quote, so the
    // group stays open to the end: `C:\Program Files\x" last`.
    const std::vector<WindowRun> runs = {
        {"dpi96_dark",
         96,
         0,
         L"\"hello world\" plain \"\" \x20B9"
         L"500 \"C:\\Program Files\\x\\\" last",
         {"hello world", "plain", "",
          "\xE2\x82\xB9"
          "500",
          "C:\\Program Files\\x\" last"},
         "10,10,1290,730"},
        {"dpi120_light", 120, 1, L"", {}, "12,12,1612,912"},
        {"dpi144_unset", 144, -1, L"first \xD800 third", {"first", "", "third"}, "15,15,1935,1095"},
    };
    for (const WindowRun& c : runs) {
        currentCheck = "window run " + c.name;
        CheckWindowRun(c);
    }
    // Restores DPI 96 and removes the theme value, so later checks start from those settings.
    SetDpi(96);
    SetTheme(-1);
}

// Each mode tells the engine test double to fail at a different step. Every such start must end
// with status 1, draw no frame, register no plug-in and set no title bar attribute, because no
// theme value is set at this point. Only no-view gets as far as making a view controller, which
// then must be released once.
void CheckFailedStarts()
{
    struct Case {
        const char* name;
        const wchar_t* mode;
        bool viewControllerMade;
    };
    const std::vector<Case> cases = {
        {"refuse_view", L"refuse-view", false},
        {"refuse_engine", L"refuse-engine", false},
        {"no_view", L"no-view", true},
    };
    for (const Case& c : cases) {
        currentCheck = std::string("failed start ") + c.name;
        const int before = failures;
        const Run run = RunHost(c.name, L"", c.mode);
        Expect(run.finished, "the program ended");
        ExpectEqual(run.exitCode, DWORD{1}, "exit status when the engine cannot start");
        Expect(Find(run, "EngineCreate ") >= 0, "the engine was asked for");
        ExpectEqual(Find(run, "FrameDrawn "), -1, "no frame");
        ExpectEqual(Find(run, "GetPluginRegistrar "), -1, "no plug-in registered");
        ExpectEqual(Find(run, "DwmSetWindowAttribute "), -1, "no theme value, no attribute");
        ExpectEqual(LinesStarting(run, "ViewControllerDestroy").size(), size_t{c.viewControllerMade ? 1u : 0u},
                    "a view controller made is released");
        // Only the refused view is expected to leave a message on standard error.
        if (std::string(c.name) == "refuse_view") {
            Expect(run.errorOutput.find("Failed to create view controller.") != std::string::npos,
                   "the engine's message reaches standard error");
        }
        if (failures != before)
            DumpLog(run);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Runs every check whose name contains the first argument, so "Window" runs only WindowRuns.
    // With no argument, all checks run.
    const std::string filter = argc > 1 ? argv[1] : "";
    const std::vector<std::pair<std::string, std::function<void()>>> checks = {
        {"WideToUtf8", CheckWideToUtf8},           {"CollectArguments", CheckCollectArguments},
        {"ProgramKind", CheckProgramKind},         {"VersionBlock", CheckVersionBlock},
        {"IconAndManifest", CheckIconAndManifest}, {"WindowRuns", CheckWindowRuns},
        {"FailedStarts", CheckFailedStarts},
    };
    for (const auto& [name, check] : checks) {
        if (!filter.empty() && name.find(filter) == std::string::npos)
            continue;
        currentCheck = name;
        const int before = failures;
        check();
        std::printf("%s %s\n", failures == before ? "[ OK ]" : "[FAIL]", name.c_str());
        // Flushed after each check so that progress appears in order even when the output is
        // piped.
        std::fflush(stdout);
    }
    std::printf("%s\n", failures == 0 ? "All host checks passed." : "Some host checks failed.");
    // Exit status 0 only when no expectation failed in any check that ran.
    return failures == 0 ? 0 : 1;
}
