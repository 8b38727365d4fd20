/*
 * Builds the engine's start settings from a data folder, creates the engine and a view controller
 * sized for the monitor's DPI, registers the SQLite plug-in, and arms a one-shot first-frame hook.
 * It then shows the view top-level and runs the event loop until the window closes.
 * LauncherSettings owns the strings and the pointer array that the plain settings struct points
 * into, so it must outlive engine creation.
 */
#include "launcher.h"

#include "kelbrook_engine_app.h"

#include "kelbrook_sqlite_plugin.h"

#include <memory>

LauncherSettings::LauncherSettings(const std::string& dataFolder, std::vector<std::string> arguments)
    : _assetFolder(dataFolder + "/corvane_assets"), _dataFile(dataFolder + "/icudtl.dat"),
      _appLibrary(dataFolder + "/app.so"), _arguments(std::move(arguments))
{}

// Rebuilds the pointer array on every call, so the pointers match _arguments as it stands now; the
// returned reference is overwritten by the next call.
const KelbrookEngineStartSettings& LauncherSettings::settings()
{
    _argumentPointers.clear();
    for (const auto& a : _arguments)
        _argumentPointers.push_back(a.c_str());
    _settings = KelbrookEngineStartSettings{};
    _settings.assetFolder = _assetFolder.c_str();
    _settings.dataFile = _dataFile.c_str();
    _settings.appLibrary = _appLibrary.c_str();
    _settings.entryPointName = "";
    _settings.argumentCount = _arguments.size();
    // With no arguments the engine gets a count of 0 and a null array, not a pointer into an empty
    // vector.
    _settings.arguments = _arguments.empty() ? nullptr : _argumentPointers.data();
    _settings.reservedSetting1 = 0;
    _settings.reservedSetting2 = 0;
    return _settings;
}

namespace {

struct FirstFrame {
    KelbrookViewControllerRef controller = nullptr;
    std::function<void(KelbrookViewControllerRef)> hook;
};

void onFirstFrame(void* context)
{
    auto* first = static_cast<FirstFrame*>(context);
    if (first->hook)
        first->hook(first->controller);
}

} // namespace

void registerHostPlugins(KelbrookEngineRef engine)
{
    if (engine)
        KelbrookSqlitePluginRegisterWithRegistrar(
            KelbrookEngineGetPluginRegistrar(engine, KELBROOK_SQLITE_PLUGIN_NAME));
}

int runLauncher(const LaunchOptions& options)
{
    LauncherSettings settings(options.dataFolder, options.arguments);
    KelbrookEngineRef engine = KelbrookEngineCreate(&settings.settings());
    if (!engine)
        return 1;
    // Window size is given in physical pixels: at 144 DPI the scale is 1.5, so the controller is
    // made 1920 by 1080.
    const double scale = KelbrookEngineGetMonitorDpi(nullptr) / 96.0;
    KelbrookViewControllerRef controller = KelbrookViewControllerCreate(
        static_cast<int>(kWindowWidth * scale), static_cast<int>(kWindowHeight * scale), engine);
    if (!controller)
        return 1;
    KelbrookViewRef view = KelbrookViewControllerGetView(controller);
    if (!view) {
        KelbrookViewControllerDestroy(controller);
        return 1;
    }

    // The engine is taken back from the controller, the owner from here on, rather than from the
    // local handle.
    registerHostPlugins(KelbrookViewControllerGetEngine(controller));

    // The engine keeps only a raw pointer to this struct, so it must live as long as the
    // controller; it is destroyed on return, after the controller.
    auto first = std::make_unique<FirstFrame>(FirstFrame{controller, options.onFirstFrame});
    KelbrookEngineSetNextFrameCallback(KelbrookViewControllerGetEngine(controller), onFirstFrame, first.get());
    // The top-level window takes the logical 1280 by 720, while the controller above was given the
    // scaled size.
    kelbrook::engine::showViewTopLevel(view, kWindowTitle, kWindowWidth, kWindowHeight);
    KelbrookViewControllerForceRedraw(controller);

    kelbrook::engine::runEventLoop();
    KelbrookViewControllerDestroy(controller);
    return 0;
}
