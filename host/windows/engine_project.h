// The engine start settings of this program: where the engine finds the application library, its
// data file and its assets, and the arguments for the application's entry point.
#ifndef KELBROOK_HOST_ENGINE_PROJECT_H
#define KELBROOK_HOST_ENGINE_PROJECT_H

#include <string>
#include <vector>

#include "kelbrook_engine.h"

class EngineProject {
public:
    // Settings for the files in dataFolder (relative to the program's folder).
    explicit EngineProject(const std::wstring& dataFolder);

    void SetEntryPointArguments(std::vector<std::string> arguments);

    const std::string& AssetFolder() const { return assetFolder; }
    const std::string& DataFile() const { return dataFile; }
    const std::string& AppLibrary() const { return appLibrary; }
    const std::vector<std::string>& EntryPointArguments() const { return entryPointArguments; }

    // The settings as the engine takes them. They point into this object and into argumentTexts,
    // which must both outlive the returned value and stay unchanged while it is used.
    KelbrookEngineStartSettings StartSettings(std::vector<const char*>& argumentTexts) const;

private:
    std::string assetFolder;
    std::string dataFile;
    std::string appLibrary;
    std::vector<std::string> entryPointArguments;
};

#endif
