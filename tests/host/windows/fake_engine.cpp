// A stand-in for the UI engine library, built as kelbrook_engine.dll for the host's Wine tests.
// It implements the engine's C interface with plain Win32: the view is a child window, a "frame"
// is one posted message, and every call is logged (see fake_log.h).
//
// KELBROOK_FAKE_ENGINE_MODE chooses the behaviour:
//   (unset)         after the first frame, probe the main window from the inside and close it
//   refuse-engine   creating the engine fails
//   refuse-view     creating the view controller fails
//   no-view         the view controller is made but has no view
#include <windows.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_log.h"
#include "kelbrook_engine.h"
#include "kelbrook_sqlite_plugin.h"

// A message the probe sends to the main window that the engine claims, answering 4242.
constexpr UINT kHandledProbeMessage = WM_APP + 0x77;
// The value written into *result when the host offers kHandledProbeMessage with wparam 5; Probe
// logs what SendMessage returns, which shows whether the host's window procedure passes the
// engine's answer back.
constexpr LRESULT kHandledProbeResult = 4242;

// Each GetPluginRegistrar call makes a new one, owned by the engine's registrars vector, so its
// address stays valid until the engine is deleted.
struct KelbrookPluginRegistrarObject {
    KelbrookEngineObject* engine = nullptr;
    std::string pluginName;
};

// plugins maps an interface name to its pointer, nextFrame and nextFrameContext hold a one-shot
// callback, and frames counts DrawFrame calls starting from 1.
struct KelbrookEngineObject {
    std::vector<std::unique_ptr<KelbrookPluginRegistrarObject>> registrars;
    std::map<std::string, const void*> plugins;
    KelbrookNextFrameCallback nextFrame = nullptr;
    void* nextFrameContext = nullptr;
    int frames = 0;
};

struct KelbrookViewObject {
    HWND window = nullptr;
};

// Owns the engine from ViewControllerCreate on; hasView is false only in no-view mode, where the
// window exists but GetView returns null.
struct KelbrookViewControllerObject {
    std::unique_ptr<KelbrookEngineObject> engine;
    KelbrookViewObject view;
    bool hasView = true;
};

namespace {

// kDrawMessage is posted by ForceRedraw to make a frame; kProbeMessage is posted after the first
// frame in the default mode.
constexpr UINT kDrawMessage = WM_APP + 1;
constexpr UINT kProbeMessage = WM_APP + 2;
constexpr wchar_t kViewClass[] = L"KelbrookFakeEngineView";

// GetEnvironmentVariableW returns 0 when the variable is unset or empty and 64 or more when the
// value does not fit the buffer; both give the empty string, which is the default mode.
std::string Mode()
{
    wchar_t mode[64] = L"";
    const DWORD length = GetEnvironmentVariableW(L"KELBROOK_FAKE_ENGINE_MODE", mode, 64);
    if (length == 0 || length >= 64)
        return {};
    return FakeUtf8(mode);
}

const char* Text(const char* text) { return text ? text : "(null)"; }

// Finds the module containing this function without taking a reference, so it serves as hInstance
// for the view class and window.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

bool Visible(HWND window) { return window && IsWindowVisible(window); }

// Returns null when GetAncestor gives back the view itself, meaning the view has no top-level
// window above it.
HWND Root(HWND view)
{
    HWND root = GetAncestor(view, GA_ROOT);
    return root == view ? nullptr : root;
}

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Whether the view covers exactly the main window's client area.
bool ViewFillsClient(HWND view, HWND root)
{
    RECT client{};
    GetClientRect(root, &client);
    RECT viewRect = WindowRect(view);
    // With a null source window, both corners of the screen rectangle are converted into the
    // root's client coordinates, whose origin is 0,0 like GetClientRect's.
    MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&viewRect), 2);
    return EqualRect(&client, &viewRect) != FALSE;
}

// Logs the main window's class, title, position, style, class attributes, client size and the
// view's placement, then sends the messages the host must handle in turn: the claimed probe, a
// font change, a resize, a DPI change and a colorization change, and finally asks the window to
// close.
void Probe(HWND view)
{
    HWND root = Root(view);
    if (!root) {
        FakeLog("Probe no main window");
        return;
    }
    wchar_t title[256] = L"";
    GetWindowTextW(root, title, 256);
    FakeLog("Probe window class=%s title=%s", FakeWindowClass(root).c_str(), FakeUtf8(title).c_str());
    const RECT rect = WindowRect(root);
    FakeLog("Probe window rect=%ld,%ld,%ld,%ld", rect.left, rect.top, rect.right, rect.bottom);
    const LONG_PTR style = GetWindowLongPtrW(root, GWL_STYLE);
    // overlapped is 1 only when every bit of WS_OVERLAPPEDWINDOW is set.
    FakeLog("Probe window overlapped=%d visible=%d zoomed=%d iconic=%d",
            (style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW ? 1 : 0, Visible(root) ? 1 : 0, IsZoomed(root) ? 1 : 0,
            IsIconic(root) ? 1 : 0);
    FakeLog("Probe class style=%lu icon=%d cursor=%d background=%d menu=%d",
            static_cast<unsigned long>(GetClassLongPtrW(root, GCL_STYLE)), GetClassLongPtrW(root, GCLP_HICON) ? 1 : 0,
            GetClassLongPtrW(root, GCLP_HCURSOR) ? 1 : 0, GetClassLongPtrW(root, GCLP_HBRBACKGROUND) ? 1 : 0,
            GetMenu(root) ? 1 : 0);
    RECT client{};
    GetClientRect(root, &client);
    FakeLog("Probe client size=%ldx%ld", client.right, client.bottom);
    FakeLog("Probe view parent=%d fills=%d focus=%d", GetParent(view) == root ? 1 : 0,
            ViewFillsClient(view, root) ? 1 : 0, GetFocus() == view ? 1 : 0);

    // wparam 5 is the value HandleTopLevelWindowMessage claims; lparam 6 is ignored there.
    const LRESULT handled = SendMessageW(root, kHandledProbeMessage, 5, 6);
    FakeLog("Probe handled result=%lld", static_cast<long long>(handled));

    FakeLog("Probe fontchange");
    SendMessageW(root, WM_FONTCHANGE, 0, 0);

    // Sets the outer size to 900 by 500; the following fills check shows whether the host resized
    // the view along with the main window.
    SetWindowPos(root, nullptr, 0, 0, 900, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(root, &client);
    FakeLog("Probe resized fills=%d client=%ldx%ld", ViewFillsClient(view, root) ? 1 : 0, client.right, client.bottom);

    // The suggested rectangle for 120 DPI is 100,120 to 1100,820; the logged rectangle shows
    // whether the host moved the window to it.
    RECT suggested{100, 120, 1100, 820};
    SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    const RECT moved = WindowRect(root);
    FakeLog("Probe dpichanged rect=%ld,%ld,%ld,%ld", moved.left, moved.top, moved.right, moved.bottom);

    FakeLog("Probe colorization");
    SendMessageW(root, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);

    FakeLog("Probe close");
    // Posted rather than sent, so the close is handled after Probe returns and the message loop
    // runs again.
    PostMessageW(root, WM_CLOSE, 0, 0);
}

// The callback is cleared before it is called, so a callback that sets a new one keeps it for the
// next frame; each callback runs at most once.
void DrawFrame(KelbrookViewControllerObject* controller)
{
    KelbrookEngineObject* engine = controller->engine.get();
    HWND view = controller->view.window;
    ++engine->frames;
    FakeLog("FrameDrawn number=%d rootVisible=%d", engine->frames, Visible(Root(view)) ? 1 : 0);
    KelbrookNextFrameCallback callback = engine->nextFrame;
    void* context = engine->nextFrameContext;
    engine->nextFrame = nullptr;
    engine->nextFrameContext = nullptr;
    if (callback) {
        callback(context);
        FakeLog("NextFrameCallbackDone rootVisible=%d", Visible(Root(view)) ? 1 : 0);
    }
    // Only the first frame in the default mode posts the probe, so it runs once, after that
    // frame's callback.
    if (engine->frames == 1 && Mode().empty())
        PostMessageW(view, kProbeMessage, 0, 0);
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The pointer is stored only after CreateWindowExW returns, so messages arriving during
    // creation see null, which is why the draw case checks it.
    auto* controller = reinterpret_cast<KelbrookViewControllerObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case kDrawMessage:
        if (controller)
            DrawFrame(controller);
        return 0;
    case kProbeMessage:
        Probe(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // Fills only the area being repainted with one solid colour; the brush is made and deleted
        // on each paint.
        HBRUSH brush = CreateSolidBrush(RGB(20, 140, 130));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void RegisterViewClass()
{
    // registered stays false when RegisterClassW fails, so the next call tries again.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = ViewProcedure;
    viewClass.hInstance = ThisModule();
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClass;
    registered = RegisterClassW(&viewClass) != 0;
}

// Only the messages Probe sends get a name; any other message returns null and is not logged when
// offered.
const char* MessageName(UINT message)
{
    switch (message) {
    case WM_FONTCHANGE:
        return "WM_FONTCHANGE";
    case WM_DPICHANGED:
        return "WM_DPICHANGED";
    case WM_CLOSE:
        return "WM_CLOSE";
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return "WM_DWMCOLORIZATIONCOLORCHANGED";
    case kHandledProbeMessage:
        return "PROBE";
    default:
        return nullptr;
    }
}

} // namespace

extern "C" {

KelbrookEngineRef KelbrookEngineCreate(const KelbrookEngineStartSettings* settings)
{
    // A null settings pointer is logged and refused.
    if (!settings) {
        FakeLog("EngineCreate settings=(null)");
        return nullptr;
    }
    FakeLog("EngineCreate assets=%s data=%s app=%s entry=%s argumentCount=%llu arguments=%s "
            "reserved=%lld,%lld",
            Text(settings->assetFolder), Text(settings->dataFile), Text(settings->appLibrary),
            Text(settings->entryPointName), static_cast<unsigned long long>(settings->argumentCount),
            settings->arguments ? "list" : "(null)", static_cast<long long>(settings->reservedSetting1),
            static_cast<long long>(settings->reservedSetting2));
    // Arguments are printed only when the list pointer is non-null, whatever argumentCount says.
    for (size_t i = 0; settings->arguments && i < settings->argumentCount; ++i) {
        FakeLog("Argument %llu [%s]", static_cast<unsigned long long>(i), Text(settings->arguments[i]));
    }
    // The main window exists (hidden) but has no view controller yet: a font change now must not
    // reach an engine.
    if (HWND root = FindWindowW(L"CORVANE_RUNNER_WIN32_WINDOW", nullptr)) {
        FakeLog("Probe early fontchange");
        SendMessageW(root, WM_FONTCHANGE, 0, 0);
    }
    // The refusal is checked after the settings are logged, so the log still shows what the host
    // passed.
    if (Mode() == "refuse-engine") {
        FakeLog("EngineCreate refused");
        return nullptr;
    }
    return new KelbrookEngineObject();
}

void KelbrookEngineDestroy(KelbrookEngineRef engine)
{
    FakeLog("EngineDestroy");
    delete engine;
}

KelbrookViewControllerRef KelbrookViewControllerCreate(int width, int height, KelbrookEngineRef engine)
{
    FakeLog("ViewControllerCreate width=%d height=%d engine=%d", width, height, engine ? 1 : 0);
    // The engine is owned from here on: on every failure path it is deleted with owned, and on
    // success it moves into the controller, so the caller must not destroy it again.
    std::unique_ptr<KelbrookEngineObject> owned(engine);
    if (!owned || Mode() == "refuse-view") {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    RegisterViewClass();
    auto controller = std::make_unique<KelbrookViewControllerObject>();
    controller->engine = std::move(owned);
    controller->hasView = Mode() != "no-view";
    // The view starts under HWND_MESSAGE, so it has no visible root until it is given a new
    // parent; ForceRedraw and Probe log whether its parent is the main window.
    controller->view.window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                              HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    // Returning here destroys the controller and the engine it already owns.
    if (!controller->view.window) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    // The caller owns the controller from now on and frees it with KelbrookViewControllerDestroy.
    return controller.release();
}

void KelbrookViewControllerDestroy(KelbrookViewControllerRef controller)
{
    if (!controller)
        return;
    FakeLog("ViewControllerDestroy");
    if (controller->view.window)
        DestroyWindow(controller->view.window);
    // Deleting the controller also deletes the engine it owns.
    delete controller;
}

KelbrookEngineRef KelbrookViewControllerGetEngine(KelbrookViewControllerRef controller)
{
    return controller ? controller->engine.get() : nullptr;
}

KelbrookViewRef KelbrookViewControllerGetView(KelbrookViewControllerRef controller)
{
    return controller && controller->hasView ? &controller->view : nullptr;
}

void* KelbrookViewGetNativeWindow(KelbrookViewRef view) { return view ? view->window : nullptr; }

void KelbrookViewControllerForceRedraw(KelbrookViewControllerRef controller)
{
    if (!controller)
        return;
    FakeLog("ForceRedraw rootVisible=%d parentIsRoot=%d", Visible(Root(controller->view.window)) ? 1 : 0,
            Root(controller->view.window) == GetParent(controller->view.window) ? 1 : 0);
    PostMessageW(controller->view.window, kDrawMessage, 0, 0);
}

// Claims only kHandledProbeMessage with wparam 5, writing kHandledProbeResult when result is
// non-null; every other message returns false and is left to the host.
bool KelbrookViewControllerHandleTopLevelWindowMessage(KelbrookViewControllerRef controller, void* window,
                                                       uint32_t message, uintptr_t wparam, intptr_t lparam,
                                                       intptr_t* result)
{
    (void)lparam;
    if (!controller)
        return false;
    if (const char* name = MessageName(message)) {
        FakeLog("Offered message=%s class=%s", name, FakeWindowClass(static_cast<HWND>(window)).c_str());
    }
    if (message == kHandledProbeMessage && wparam == 5) {
        if (result)
            *result = kHandledProbeResult;
        return true;
    }
    return false;
}

KelbrookPluginRegistrarRef KelbrookEngineGetPluginRegistrar(KelbrookEngineRef engine, const char* pluginName)
{
    FakeLog("GetPluginRegistrar name=%s", Text(pluginName));
    if (!engine || !pluginName)
        return nullptr;
    // A new registrar is made on every call, even for a name that was already asked for.
    auto registrar = std::make_unique<KelbrookPluginRegistrarObject>();
    registrar->engine = engine;
    registrar->pluginName = pluginName;
    engine->registrars.push_back(std::move(registrar));
    return engine->registrars.back().get();
}

const char* KelbrookPluginRegistrarGetPluginName(KelbrookPluginRegistrarRef registrar)
{
    return registrar ? registrar->pluginName.c_str() : nullptr;
}

bool KelbrookPluginRegistrarRegisterPlugin(KelbrookPluginRegistrarRef registrar, const char* name,
                                           const void* pluginInterface)
{
    // An empty name or a null interface is refused as well as null pointers.
    if (!registrar || !name || !*name || !pluginInterface)
        return false;
    std::string version = "?";
    // The version is read only from the sqlite interface and only when its structSize matches this
    // build's struct; otherwise "?" is logged.
    if (std::string(name) == KELBROOK_SQLITE_LIBRARY_INTERFACE) {
        const auto* library = static_cast<const KelbrookSqliteLibrary*>(pluginInterface);
        if (library->structSize == sizeof(KelbrookSqliteLibrary) && library->libraryVersion) {
            version = library->libraryVersion();
        }
    }
    FakeLog("RegisterPlugin registrar=%s name=%s version=%s", registrar->pluginName.c_str(), name, version.c_str());
    // emplace keeps the first interface registered under a name, so a repeated name returns false.
    return registrar->engine->plugins.emplace(name, pluginInterface).second;
}

const void* KelbrookEngineFindPlugin(KelbrookEngineRef engine, const char* name)
{
    if (!engine || !name)
        return nullptr;
    auto found = engine->plugins.find(name);
    return found == engine->plugins.end() ? nullptr : found->second;
}

// Replaces any pending callback, and a null callback clears it; the call is logged even when the
// engine is null.
void KelbrookEngineSetNextFrameCallback(KelbrookEngineRef engine, KelbrookNextFrameCallback callback, void* context)
{
    FakeLog("SetNextFrameCallback set=%d", callback ? 1 : 0);
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameContext = context;
}

void KelbrookEngineReloadSystemFonts(KelbrookEngineRef engine)
{
    FakeLog("ReloadSystemFonts engine=%d", engine ? 1 : 0);
}

// A null monitor means the primary monitor, found at point 0,0; if the DPI query fails, 96 is
// returned.
unsigned KelbrookEngineGetMonitorDpi(void* monitor)
{
    HMONITOR target = static_cast<HMONITOR>(monitor);
    if (!target)
        target = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    UINT dpiX = 96, dpiY = 96;
    if (FAILED(GetDpiForMonitor(target, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        dpiX = 96;
    FakeLog("GetMonitorDpi monitor=%d dpi=%u", monitor ? 1 : 0, dpiX);
    return dpiX;
}

// Only logs the call.
void KelbrookEngineResyncOutputStreams(void) { FakeLog("ResyncOutputStreams"); }

} // extern "C"
