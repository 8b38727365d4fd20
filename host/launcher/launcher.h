#pragma once

// The Linux program's start-up, shared by the program (main.cpp) and the tools that run it with a
// hook (the smoke test and the start-up benchmark).

#include "kelbrook_engine.h"

#include <functional>
#include <string>
#include <vector>

// The engine start settings built from the folder "data" beside the program; owns the texts the
// plain settings point to.
class LauncherSettings {
public:
    LauncherSettings(const std::string& dataFolder, std::vector<std::string> arguments);
    // Valid while this object lives and is not changed.
    const KelbrookEngineStartSettings& settings();

private:
    std::string _assetFolder, _dataFile, _appLibrary;
    std::vector<std::string> _arguments;
    std::vector<const char*> _argumentPointers;
    KelbrookEngineStartSettings _settings{};
};

struct LaunchOptions {
    std::string dataFolder = "data";    // relative paths are taken beside the program file
    std::vector<std::string> arguments; // the entry-point arguments
    // Runs once the view has drawn its first frame, with the view controller.
    std::function<void(KelbrookViewControllerRef)> onFirstFrame;
};

inline constexpr const char* kWindowTitle = "Kelbrook Rental";
inline constexpr int kWindowWidth = 1280; // logical pixels
inline constexpr int kWindowHeight = 720;

// Registers the native plug-ins the app needs with the engine: the one that supplies the SQLite
// library.
void registerHostPlugins(KelbrookEngineRef engine);

// Starts the engine, shows its view top-level as "Kelbrook Rental", 1280 by 720 logical pixels, and
// runs until the window is closed. Exit status 0 after a normal close, 1 when the engine or its view
// cannot be made (the engine has then written why to standard error).
int runLauncher(const LaunchOptions& options);
