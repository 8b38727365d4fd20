// The UI engine over Qt Widgets: creates the application object, loads the application library,
// owns the view that shows the app's root widget, and answers the host's calls (kelbrook_engine.h)
// and the app's (kelbrook_engine_app.h).

#include "kelbrook_engine.h"
#include "kelbrook_engine_app.h"

#include "engine_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibrary>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>

#ifdef _WIN32
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#endif

struct KelbrookPluginRegistrarObject {
    KelbrookEngineObject* engine = nullptr;
    std::string pluginName;
};

struct KelbrookEngineObject {
    std::string assetFolder; // absolute
    std::string dataFile;    // absolute
    std::string appLibrary;  // absolute
    std::string entryPointName;
    std::vector<std::string> arguments;

    std::unique_ptr<QApplication> application; // only when the engine made it
    std::unique_ptr<QLibrary> library;
    std::map<std::string, std::unique_ptr<KelbrookPluginRegistrarObject>> registrars;
    std::map<std::string, const void*> plugins;
    kelbrook::engine::DocumentsFolderLookup documentsFolderLookup;
    kelbrook::engine::EngineView* view = nullptr; // owned by the view controller

    KelbrookNextFrameCallback nextFrame = nullptr;
    void* nextFrameContext = nullptr;

    kelbrook::engine::CloseRequestHandler closeRequestHandler;
    bool closeApproved = false; // set by closeWindow(): the next close is let through unasked

    ~KelbrookEngineObject();
};

struct KelbrookViewObject {
    kelbrook::engine::EngineView* widget = nullptr;
};

struct KelbrookViewControllerObject {
    std::unique_ptr<KelbrookEngineObject> engine;
    // The host's window as Qt's parent of the view's window (Windows); goes after the view.
    std::unique_ptr<QWindow> hostWindow;
    std::unique_ptr<kelbrook::engine::EngineView> widget;
    KelbrookViewObject view;
};

namespace kelbrook::engine {
namespace {

// The engine that the app's calls go to: the latest one created that is still alive.
KelbrookEngineObject* g_running = nullptr;

std::filesystem::path programFolder()
{
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
#endif
}

// A start-settings path made absolute against the program's folder. The settings write paths with
// the Windows separator ("data\app.so"); elsewhere it is read as the native one.
std::string resolvePath(const char* path)
{
    if (!path || !*path)
        return {};
    std::string p(path);
#ifndef _WIN32
    for (char& c : p)
        if (c == '\\')
            c = '/';
#endif
    std::filesystem::path fsPath{std::u8string(p.begin(), p.end())};
    if (fsPath.is_relative())
        fsPath = programFolder() / fsPath;
    const std::u8string text = fsPath.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 1;
char g_programName[] = "kelbrook_rental";
char* g_argv[] = {g_programName, nullptr};

void writeError(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

#ifdef _WIN32
// The host makes the view's window a child of its own with SetParent, which leaves it a pop-up
// window (no WS_CHILD) to Windows and a top-level one to Qt: it would be placed in screen
// coordinates and not clipped to the host's window. Qt makes it a real child when it is given the
// parent itself, so the window goes back to the desktop and Qt puts it into the host's window,
// filling its client area.
void adoptHostWindow(KelbrookViewControllerObject& controller)
{
    QWindow* own = controller.widget->windowHandle();
    if (!own || own->parent())
        return;
    const HWND handle = reinterpret_cast<HWND>(controller.widget->winId());
    const HWND parent = GetAncestor(handle, GA_PARENT);
    if (!parent || parent == GetDesktopWindow())
        return;
    std::unique_ptr<QWindow> host(QWindow::fromWinId(reinterpret_cast<WId>(parent)));
    if (!host)
        return;
    SetParent(handle, nullptr);
    own->setParent(host.get());
    controller.hostWindow = std::move(host);
    RECT area{};
    GetClientRect(parent, &area);
    MoveWindow(handle, 0, 0, area.right - area.left, area.bottom - area.top, TRUE);
}
#endif

} // namespace

void EngineView::frameDrawn()
{
    KelbrookEngineObject* engine = _engine;
    if (!engine || !engine->nextFrame)
        return;
    const KelbrookNextFrameCallback callback = engine->nextFrame;
    void* context = engine->nextFrameContext;
    engine->nextFrame = nullptr;
    engine->nextFrameContext = nullptr;
    callback(context);
}

void EngineView::focusBack()
{
#ifdef _WIN32
    // Only when the dialogs are all closed and the program's window is the one in front; a window
    // activated later gets the focus from the host's WM_ACTIVATE.
    if (QGuiApplication::modalWindow() || !isVisible())
        return;
    const HWND own = reinterpret_cast<HWND>(winId());
    const HWND top = GetAncestor(own, GA_ROOT);
    if (!top || top == own || GetForegroundWindow() != top)
        return;
    // Windows may hold the focus on the view already, given while Qt still turned it away: taken
    // and given again, Qt hears of it now.
    if (GetFocus() == own)
        SetFocus(top);
    SetFocus(own);
#endif
}

bool EngineView::closeAllowed()
{
    KelbrookEngineObject* engine = _engine;
    if (!engine || engine->closeApproved || !engine->closeRequestHandler)
        return true;
    return engine->closeRequestHandler();
}

bool runApp(std::unique_ptr<QWidget> root)
{
    if (!g_running || !g_running->view)
        return false;
    g_running->view->setRoot(std::move(root));
    return true;
}

void registerDocumentsFolderLookup(DocumentsFolderLookup lookup)
{
    if (!g_running)
        throw std::runtime_error("no engine is running to register the documents folder lookup with");
    if (!lookup)
        throw std::runtime_error("the documents folder lookup is empty");
    g_running->documentsFolderLookup = std::move(lookup);
}

std::string documentsFolder()
{
    if (!g_running || !g_running->documentsFolderLookup)
        return {};
    try {
        return g_running->documentsFolderLookup();
    } catch (...) {
        return {};
    }
}

void setCloseRequestHandler(CloseRequestHandler handler)
{
    if (g_running)
        g_running->closeRequestHandler = std::move(handler);
}

void closeWindow()
{
    if (!g_running || !g_running->view)
        return;
    g_running->closeApproved = true;
#ifdef _WIN32
    // The view is a child of the host's window: the host closes its own window as for its close
    // button, and the message comes back through the engine, now let through.
    const HWND top = GetAncestor(reinterpret_cast<HWND>(g_running->view->winId()), GA_ROOT);
    if (top && top != reinterpret_cast<HWND>(g_running->view->winId())) {
        PostMessageW(top, WM_CLOSE, 0, 0);
        return;
    }
#endif
    g_running->view->window()->close();
}

std::string assetFolder() { return g_running ? g_running->assetFolder : std::string(); }

std::vector<std::string> entryPointArguments() { return g_running ? g_running->arguments : std::vector<std::string>(); }

void showViewTopLevel(KelbrookViewRef view, const char* title, int width, int height)
{
    if (!view || !view->widget)
        return;
    view->widget->setWindowTitle(QString::fromUtf8(title ? title : ""));
    view->widget->resize(std::max(1, width), std::max(1, height));
    view->widget->show();
}

QWidget* viewWidget(KelbrookViewRef view) { return view ? view->widget : nullptr; }

int runEventLoop() { return QCoreApplication::instance() ? QApplication::exec() : 1; }

} // namespace kelbrook::engine

KelbrookEngineObject::~KelbrookEngineObject()
{
    if (kelbrook::engine::g_running == this)
        kelbrook::engine::g_running = nullptr;
    // The application library stays loaded: objects it made (metatypes, fonts, statics) may outlive
    // this point until the process ends.
    library.reset();
    application.reset();
}

extern "C" {

KelbrookEngineRef KelbrookEngineCreate(const KelbrookEngineStartSettings* settings)
{
    using namespace kelbrook::engine;
    if (!settings) {
        writeError("Failed to create the engine: no start settings.");
        return nullptr;
    }
    auto engine = std::make_unique<KelbrookEngineObject>();
    engine->assetFolder = resolvePath(settings->assetFolder);
    engine->dataFile = resolvePath(settings->dataFile);
    engine->appLibrary = resolvePath(settings->appLibrary);
    engine->entryPointName = settings->entryPointName ? settings->entryPointName : "";
    if (settings->arguments) {
        for (size_t i = 0; i < settings->argumentCount; ++i)
            engine->arguments.emplace_back(settings->arguments[i] ? settings->arguments[i] : "");
    }
    if (engine->appLibrary.empty()) {
        writeError("Failed to create the engine: no application library was given.");
        return nullptr;
    }
    // The engine's data file is accepted for hosts that pass one; Qt brings its own text handling.
    if (!QCoreApplication::instance()) {
        engine->application = std::make_unique<QApplication>(g_argc, g_argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        writeError("Failed to create the engine: the process already has a non-widget application object.");
        return nullptr;
    }

    engine->library = std::make_unique<QLibrary>(QString::fromStdString(engine->appLibrary));
    if (!engine->library->load()) {
        writeError("Failed to load the application library " + engine->appLibrary + ": "
                   + engine->library->errorString().toStdString());
        return nullptr;
    }
    g_running = engine.get();
    return engine.release();
}

void KelbrookEngineDestroy(KelbrookEngineRef engine) { delete engine; }

KelbrookViewControllerRef KelbrookViewControllerCreate(int width, int height, KelbrookEngineRef engineRef)
{
    using namespace kelbrook::engine;
    std::unique_ptr<KelbrookEngineObject> engine(engineRef);
    auto fail = []() -> KelbrookViewControllerRef {
        writeError("Failed to create view controller.");
        return nullptr;
    };
    if (!engine || width <= 0 || height <= 0)
        return fail();

    const std::string name = engine->entryPointName.empty() ? kDefaultEntryPoint : engine->entryPointName;
    const auto entry = reinterpret_cast<EntryPoint>(engine->library->resolve(name.c_str()));
    if (!entry) {
        writeError("The application library has no entry point " + name + ".");
        return fail();
    }

    auto controller = std::make_unique<KelbrookViewControllerObject>();
    controller->widget = std::make_unique<EngineView>(engine.get());
#ifdef _WIN32
    // The host adopts the view's window as a child of its own: no frame of its own.
    controller->widget->setWindowFlags(Qt::FramelessWindowHint);
#endif
    const double ratio = std::max(1.0, controller->widget->devicePixelRatioF());
    controller->widget->resize(std::max(1, static_cast<int>(width / ratio)),
                               std::max(1, static_cast<int>(height / ratio)));
    controller->view.widget = controller->widget.get();
    engine->view = controller->widget.get();
    g_running = engine.get();
    controller->engine = std::move(engine);

    try {
        entry();
    } catch (const std::exception& e) {
        writeError(std::string("The application's entry point failed: ") + e.what());
        return fail();
    } catch (...) {
        writeError("The application's entry point failed.");
        return fail();
    }
    return controller.release();
}

void KelbrookViewControllerDestroy(KelbrookViewControllerRef controller)
{
    if (!controller)
        return;
    // The view (and the app's widgets in it) go before the engine and its application object, and
    // before the host's window as Qt knows it, which would otherwise take the view's window along.
    controller->view.widget = nullptr;
    if (controller->engine)
        controller->engine->view = nullptr;
    controller->widget.reset();
    controller->hostWindow.reset();
    controller->engine.reset();
    delete controller;
}

KelbrookEngineRef KelbrookViewControllerGetEngine(KelbrookViewControllerRef controller)
{
    return controller ? controller->engine.get() : nullptr;
}

KelbrookViewRef KelbrookViewControllerGetView(KelbrookViewControllerRef controller)
{
    return controller && controller->view.widget ? &controller->view : nullptr;
}

void* KelbrookViewGetNativeWindow(KelbrookViewRef view)
{
    if (!view || !view->widget)
        return nullptr;
    return reinterpret_cast<void*>(view->widget->winId());
}

void KelbrookViewControllerForceRedraw(KelbrookViewControllerRef controller)
{
    if (!controller || !controller->widget)
        return;
#ifdef _WIN32
    kelbrook::engine::adoptHostWindow(*controller);
#endif
    kelbrook::engine::EngineView* view = controller->widget.get();
    if (!view->isVisible())
        view->show();
    view->update();
    view->repaint();
    // Inside a host window that is still hidden (it shows itself on the first frame) the view is
    // not exposed and paints nothing: the frame is drawn off screen instead.
    if (view->windowHandle() && !view->windowHandle()->isExposed())
        (void)view->grab();
}

bool KelbrookViewControllerHandleTopLevelWindowMessage(KelbrookViewControllerRef controller, void* window,
                                                       uint32_t message, uintptr_t wparam, intptr_t lparam,
                                                       intptr_t* result)
{
    // Qt handles the messages of its own windows; the host's top-level messages are left to the host,
    // but for a close that the app wants to hold (the app closes the window itself later).
    (void)window;
    (void)wparam;
    (void)lparam;
    if (result)
        *result = 0;
    constexpr uint32_t closeMessage = 0x0010; // WM_CLOSE
    if (message != closeMessage || !controller || !controller->widget)
        return false;
    return !controller->widget->closeAllowed();
}

KelbrookPluginRegistrarRef KelbrookEngineGetPluginRegistrar(KelbrookEngineRef engine, const char* pluginName)
{
    if (!engine)
        return nullptr;
    const std::string name = pluginName ? pluginName : "";
    auto& slot = engine->registrars[name];
    if (!slot)
        slot = std::make_unique<KelbrookPluginRegistrarObject>(KelbrookPluginRegistrarObject{engine, name});
    return slot.get();
}

const char* KelbrookPluginRegistrarGetPluginName(KelbrookPluginRegistrarRef registrar)
{
    return registrar ? registrar->pluginName.c_str() : "";
}

bool KelbrookPluginRegistrarRegisterPlugin(KelbrookPluginRegistrarRef registrar, const char* name,
                                           const void* pluginInterface)
{
    if (!registrar || !registrar->engine || !name || !*name)
        return false;
    return registrar->engine->plugins.emplace(name, pluginInterface).second;
}

const void* KelbrookEngineFindPlugin(KelbrookEngineRef engine, const char* name)
{
    if (!engine || !name)
        return nullptr;
    const auto it = engine->plugins.find(name);
    return it == engine->plugins.end() ? nullptr : it->second;
}

void KelbrookEngineSetNextFrameCallback(KelbrookEngineRef engine, KelbrookNextFrameCallback callback, void* context)
{
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameContext = callback ? context : nullptr;
}

void KelbrookEngineReloadSystemFonts(KelbrookEngineRef engine)
{
    // Qt reads the system's font list itself; re-setting the application font makes every widget
    // lay its text out again with what is installed now.
    if (!engine || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QApplication::setFont(QApplication::font());
}

unsigned KelbrookEngineGetMonitorDpi(void* monitor)
{
#ifdef _WIN32
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    HMONITOR handle =
        monitor ? static_cast<HMONITOR>(monitor) : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (HMODULE shcore = LoadLibraryA("Shcore.dll")) {
        const auto getDpi =
            reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0, y = 0;
        const bool ok = getDpi && getDpi(handle, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK;
        FreeLibrary(shcore);
        if (ok && x > 0)
            return x;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96u;
#else
    // One X screen: the scale of the primary screen.
    (void)monitor;
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return 96;
    return static_cast<unsigned>(96.0 * screen->devicePixelRatio() + 0.5);
#endif
}

void KelbrookEngineResyncOutputStreams(void)
{
    std::ios_base::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // extern "C"
