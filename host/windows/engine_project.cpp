/*
 * Holds the UTF-8 paths of the asset folder, data file and application library under a
 * wide-character data folder, plus the entry-point arguments. It turns them into the engine's
 * plain start settings, whose text pointers borrow from this object and from a caller-supplied
 * vector.
 */
#include "engine_project.h"

#include <utility>

#include "host_utils.h"

EngineProject::EngineProject(const std::wstring& dataFolder)
    : assetFolder(WideToUtf8((dataFolder + L"\\corvane_assets").c_str())),
      dataFile(WideToUtf8((dataFolder + L"\\icudtl.dat").c_str())),
      appLibrary(WideToUtf8((dataFolder + L"\\app.so").c_str()))
{}

void EngineProject::SetEntryPointArguments(std::vector<std::string> arguments)
{
    entryPointArguments = std::move(arguments);
}

// Clears and refills the caller's vector, so earlier pointers from it are no longer valid; each
// pointer stays valid while entryPointArguments is unchanged.
KelbrookEngineStartSettings EngineProject::StartSettings(std::vector<const char*>& argumentTexts) const
{
    argumentTexts.clear();
    for (const std::string& argument : entryPointArguments)
        argumentTexts.push_back(argument.c_str());

    KelbrookEngineStartSettings settings{};
    settings.assetFolder = assetFolder.c_str();
    settings.dataFile = dataFile.c_str();
    settings.appLibrary = appLibrary.c_str();
    settings.entryPointName = nullptr;
    settings.argumentCount = argumentTexts.size();
    // An empty argument list gives a count of 0 and a null array.
    settings.arguments = argumentTexts.empty() ? nullptr : argumentTexts.data();
    settings.reservedSetting1 = 0;
    settings.reservedSetting2 = 0;
    return settings;
}
