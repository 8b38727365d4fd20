/*
 * Checks three parts of the launcher: how LauncherSettings builds the engine start settings from a
 * data folder and an argument list, that runLauncher exits with status 1 and names the file when
 * the app library cannot be loaded, and that registerHostPlugins makes the "sqlite3" plug-in
 * findable on a live engine.
 */
#include "launcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LauncherSettingsTest, PointsIntoTheDataFolderAndPassesArguments)
{
    // With a relative folder and no arguments, each path is the folder plus '/' plus a fixed file
    // name, the entry point is the empty string and both reserved settings are zero.
    LauncherSettings none("data", {});
    const KelbrookEngineStartSettings& s = none.settings();
    EXPECT_STREQ(s.assetFolder, "data/corvane_assets");
    EXPECT_STREQ(s.dataFile, "data/icudtl.dat");
    EXPECT_STREQ(s.appLibrary, "data/app.so");
    EXPECT_STREQ(s.entryPointName, "");
    EXPECT_EQ(s.argumentCount, 0u);
    EXPECT_EQ(s.arguments, nullptr); // no list at all when there are none
    EXPECT_EQ(s.reservedSetting1, 0);
    EXPECT_EQ(s.reservedSetting2, 0);

    // An absolute folder is joined the same way, and the arguments keep their order and content,
    // including an empty string and one containing a space.
    LauncherSettings some("/opt/kelbrook/data", {"--verbose", "", "two words"});
    const KelbrookEngineStartSettings& t = some.settings();
    EXPECT_STREQ(t.appLibrary, "/opt/kelbrook/data/app.so");
    ASSERT_EQ(t.argumentCount, 3u);
    EXPECT_STREQ(t.arguments[0], "--verbose");
    EXPECT_STREQ(t.arguments[1], "");
    EXPECT_STREQ(t.arguments[2], "two words");
}

TEST(LauncherTest, MissingAppLibraryEndsWithStatusOne)
{
    LaunchOptions options;
    options.dataFolder = "/nonexistent/data";
    // Standard error is captured before runLauncher runs, so its load-failure message can be
    // searched for afterwards.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runLauncher(options), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to load the application library /nonexistent/data/app.so"), std::string::npos) << err;
}

TEST(LauncherTest, RegistersTheSqlitePluginWithTheEngine)
{
    // The launcher's plug-in registration, checked on an engine running a stand-in app library.
    KelbrookEngineStartSettings settings{};
    settings.appLibrary = KELBROOK_FAKE_APP;
    KelbrookEngineRef engine = KelbrookEngineCreate(&settings);
    ASSERT_NE(engine, nullptr);
    // The plug-in is checked by its registered name only, not by what its interface does.
    registerHostPlugins(engine);
    EXPECT_NE(KelbrookEngineFindPlugin(engine, "sqlite3"), nullptr);
    KelbrookEngineDestroy(engine);
}

} // namespace
