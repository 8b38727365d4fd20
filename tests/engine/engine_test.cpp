/*
 * Exercises the engine's C interface against the app library in engine_data. Each test fills a
 * Settings and passes get() to KelbrookEngineCreate; a view controller is then created from the
 * engine. The tests check the stderr messages on failure, plugin registration, next-frame
 * callbacks and close-message handling. They also check teardown, after which the kelbrook::engine
 * accessors report empty folders.
 */
#include "kelbrook_engine.h"
#include "kelbrook_engine_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Start settings for the stand-in app library beside the test program (engine_data/fake_app.so).
struct Settings {
    // Tests override this default path to load a missing library or to use the backslash form.
    std::string library = "engine_data/fake_app.so";
    // An empty entry is passed as an empty C string through c_str, not as null.
    std::string entry;
    std::vector<std::string> arguments;
    // Holds c_str pointers into arguments and is rebuilt on every get(), so arguments must not
    // change between get() and the create call.
    std::vector<const char*> pointers;
    KelbrookEngineStartSettings s{};

    // The returned struct points into library, entry and pointers, so this Settings must outlive
    // the KelbrookEngineCreate call that reads it.
    const KelbrookEngineStartSettings* get()
    {
        pointers.clear();
        for (const auto& a : arguments)
            pointers.push_back(a.c_str());
        // Resets every field to zero first, so any field not set below is zero or null.
        s = {};
        s.assetFolder = "engine_data\\assets";
        s.dataFile = "engine_data\\icudtl.dat";
        s.appLibrary = library.c_str();
        s.entryPointName = entry.c_str();
        s.argumentCount = arguments.size();
        // With no arguments a null pointer is passed, rather than data() of an empty vector.
        s.arguments = arguments.empty() ? nullptr : pointers.data();
        return &s;
    }
};

struct FrameCount {
    int frames = 0;
};

// The context must be the FrameCount given with the callback.
void countFrame(void* context) { ++static_cast<FrameCount*>(context)->frames; }

TEST(EngineTest, MissingLibraryGivesNoEngine)
{
    Settings settings;
    settings.library = "engine_data/no_such_app.so";
    // Stderr is captured across both calls, so the expected text must come from the
    // missing-library call; a null settings pointer also yields no engine.
    testing::internal::CaptureStderr();
    EXPECT_EQ(KelbrookEngineCreate(settings.get()), nullptr);
    EXPECT_EQ(KelbrookEngineCreate(nullptr), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to load the application library"), std::string::npos) << err;
    EXPECT_NE(err.find("no_such_app.so"), std::string::npos) << err;
}

TEST(EngineTest, ViewControllerFailuresAreReported)
{
    struct Case {
        const char* entry;
        int width;
        const char* also;
    };
    // The last case has an empty "also", which find always matches at 0, so only the generic
    // message is required.
    const Case cases[] = {
        {"no_such_entry", 800, "has no entry point no_such_entry"},
        {"failing_entry", 800, "the fake app cannot start"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Settings settings;
        settings.entry = c.entry;
        // No KelbrookEngineDestroy follows, because the failed controller call takes the engine
        // along.
        KelbrookEngineRef engine = KelbrookEngineCreate(settings.get());
        ASSERT_NE(engine, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(KelbrookViewControllerCreate(c.width, 600, engine), nullptr); // takes the engine along
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Failed to create view controller."), std::string::npos) << err;
        EXPECT_NE(err.find(c.also), std::string::npos) << err;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(KelbrookViewControllerCreate(800, 600, nullptr), nullptr);
    // With a null engine the output is exactly the generic line, with no detail added.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create view controller.\n");
}

TEST(EngineTest, RunsTheAppInItsViewUntilDestroyed)
{
    Settings settings;
    settings.library = "engine_data\\fake_app.so"; // the Windows separator is read as a folder
    settings.arguments = {"--first", "", "two words"};
    KelbrookEngineRef engine = KelbrookEngineCreate(settings.get());
    ASSERT_NE(engine, nullptr);
    // All arguments reach the entry point in order, including the empty one.
    EXPECT_EQ(kelbrook::engine::entryPointArguments(), settings.arguments);
    const std::string assets = kelbrook::engine::assetFolder();
    // The relative, backslash-separated asset folder comes back absolute, ending in
    // tests/engine_data/assets.
    EXPECT_EQ(assets.front(), '/');
    EXPECT_EQ(assets.substr(assets.size() - std::string("tests/engine_data/assets").size()),
              "tests/engine_data/assets");

    // Plug-ins register through the engine's registrar.
    KelbrookPluginRegistrarRef registrar = KelbrookEngineGetPluginRegistrar(engine, "kelbrook_sqlite");
    ASSERT_NE(registrar, nullptr);
    EXPECT_STREQ(KelbrookPluginRegistrarGetPluginName(registrar), "kelbrook_sqlite");
    // Asking again for the same plugin name returns the same registrar.
    EXPECT_EQ(KelbrookEngineGetPluginRegistrar(engine, "kelbrook_sqlite"), registrar);
    static const int pluginInterface = 7;
    EXPECT_TRUE(KelbrookPluginRegistrarRegisterPlugin(registrar, "sqlite", &pluginInterface));
    // A name already registered, or an empty name, is refused.
    EXPECT_FALSE(KelbrookPluginRegistrarRegisterPlugin(registrar, "sqlite", &pluginInterface));
    EXPECT_FALSE(KelbrookPluginRegistrarRegisterPlugin(registrar, "", &pluginInterface));
    // The lookup returns the very pointer that was registered, and null for unknown names.
    EXPECT_EQ(KelbrookEngineFindPlugin(engine, "sqlite"), &pluginInterface);
    EXPECT_EQ(KelbrookEngineFindPlugin(engine, "other"), nullptr);

    KelbrookViewControllerRef controller = KelbrookViewControllerCreate(800, 600, engine);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(KelbrookViewControllerGetEngine(controller), engine);
    KelbrookViewRef view = KelbrookViewControllerGetView(controller);
    ASSERT_NE(view, nullptr);
    QWidget* widget = kelbrook::engine::viewWidget(view);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->size(), QSize(800, 600));
    // The QPointer becomes null when the label is deleted, which is how teardown is checked below.
    QPointer<QLabel> root = widget->findChild<QLabel*>(QStringLiteral("fake_root"));
    ASSERT_TRUE(root);
    EXPECT_EQ(kelbrook::engine::documentsFolder(), "/home/someone/Documents");
    EXPECT_NE(KelbrookViewGetNativeWindow(view), nullptr);
    // Starts at 5 to show that the call writes 0 even when it returns false.
    intptr_t result = 5;
    EXPECT_FALSE(KelbrookViewControllerHandleTopLevelWindowMessage(controller, nullptr, 0x001D, 0, 0, &result));
    EXPECT_EQ(result, 0);
    // A null monitor gives 96.
    EXPECT_EQ(KelbrookEngineGetMonitorDpi(nullptr), 96u);
    KelbrookEngineReloadSystemFonts(engine);

    // The next-frame callback runs once, after the forced frame.
    FrameCount count;
    KelbrookEngineSetNextFrameCallback(engine, countFrame, &count);
    KelbrookViewControllerForceRedraw(controller);
    EXPECT_TRUE(widget->isVisible());
    // Waits up to five seconds; the second redraw and the 50 ms pause then show the callback does
    // not run twice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count.frames == 1; }, 5000));
    KelbrookViewControllerForceRedraw(controller);
    QTest::qWait(50);
    EXPECT_EQ(count.frames, 1);
    // A cleared callback does not run.
    KelbrookEngineSetNextFrameCallback(engine, countFrame, &count);
    KelbrookEngineSetNextFrameCallback(engine, nullptr, nullptr);
    KelbrookViewControllerForceRedraw(controller);
    QTest::qWait(50);
    EXPECT_EQ(count.frames, 1);

    // Destroying the controller deletes the view's widgets and clears the engine-wide state read
    // below. After that, runApp fails and registering a documents lookup throws.
    KelbrookViewControllerDestroy(controller);
    EXPECT_FALSE(root);
    EXPECT_EQ(kelbrook::engine::documentsFolder(), "");
    EXPECT_EQ(kelbrook::engine::assetFolder(), "");
    EXPECT_FALSE(kelbrook::engine::runApp(std::make_unique<QWidget>()));
    EXPECT_THROW(kelbrook::engine::registerDocumentsFolderLookup([] { return std::string("x"); }), std::runtime_error);

    // Null handles are ignored.
    KelbrookViewControllerDestroy(nullptr);
    KelbrookEngineDestroy(nullptr);
    EXPECT_EQ(KelbrookViewControllerGetView(nullptr), nullptr);
    EXPECT_EQ(KelbrookViewGetNativeWindow(nullptr), nullptr);
    // A null engine must be ignored here too.
    KelbrookEngineSetNextFrameCallback(nullptr, countFrame, &count);
}

TEST(EngineTest, TheUsersCloseAsksTheAppWhichMayCloseLater)
{
    Settings settings;
    KelbrookEngineRef engine = KelbrookEngineCreate(settings.get());
    ASSERT_NE(engine, nullptr);
    KelbrookViewControllerRef controller = KelbrookViewControllerCreate(400, 300, engine);
    ASSERT_NE(controller, nullptr);
    KelbrookViewRef view = KelbrookViewControllerGetView(controller);
    QWidget* widget = kelbrook::engine::viewWidget(view);
    // Shows the view as a titled top-level window so that close can be asked of it.
    kelbrook::engine::showViewTopLevel(view, "Closing", 400, 300);
    ASSERT_TRUE(widget->isVisible());

    constexpr uint32_t closeMessage = 0x0010; // WM_CLOSE, as a Windows host offers it
    int asked = 0;
    bool answer = false;
    kelbrook::engine::setCloseRequestHandler([&] {
        ++asked;
        return answer;
    });
    // Held: the window stays, and the host is told that the engine took the message.
    EXPECT_FALSE(widget->close());
    EXPECT_TRUE(widget->isVisible());
    intptr_t result = 5;
    EXPECT_TRUE(KelbrookViewControllerHandleTopLevelWindowMessage(controller, nullptr, closeMessage, 0, 0, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(asked, 2);
    // Other messages are never held.
    EXPECT_FALSE(KelbrookViewControllerHandleTopLevelWindowMessage(controller, nullptr, 0x0002, 0, 0, &result));
    EXPECT_EQ(asked, 2);

    // The app closes the window itself without being asked again.
    kelbrook::engine::closeWindow();
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(asked, 2);
    // Once the app has closed the window itself, a later close message is no longer taken.
    EXPECT_FALSE(KelbrookViewControllerHandleTopLevelWindowMessage(controller, nullptr, closeMessage, 0, 0, &result));
    KelbrookViewControllerDestroy(controller);
}

TEST(EngineTest, WithoutACloseHandlerOrWhenItAgreesTheWindowCloses)
{
    Settings settings;
    KelbrookEngineRef engine = KelbrookEngineCreate(settings.get());
    ASSERT_NE(engine, nullptr);
    KelbrookViewControllerRef controller = KelbrookViewControllerCreate(400, 300, engine);
    ASSERT_NE(controller, nullptr);
    QWidget* widget = kelbrook::engine::viewWidget(KelbrookViewControllerGetView(controller));
    intptr_t result = 0;
    // With no handler the close message is not taken, and a handler that agrees does not take it
    // either.
    EXPECT_FALSE(KelbrookViewControllerHandleTopLevelWindowMessage(controller, nullptr, 0x0010, 0, 0, &result));
    kelbrook::engine::setCloseRequestHandler([] { return true; });
    EXPECT_FALSE(KelbrookViewControllerHandleTopLevelWindowMessage(controller, nullptr, 0x0010, 0, 0, &result));
    kelbrook::engine::showViewTopLevel(KelbrookViewControllerGetView(controller), "Closing", 400, 300);
    EXPECT_TRUE(widget->close());
    KelbrookViewControllerDestroy(controller);
}

TEST(EngineTest, AnEngineNeverGivenToAViewIsDestroyedAlone)
{
    Settings settings;
    // The entry point named empty_entry is used so that creation succeeds without needing a view.
    settings.entry = "empty_entry";
    KelbrookEngineRef engine = KelbrookEngineCreate(settings.get());
    ASSERT_NE(engine, nullptr);
    // The asset folder is set at creation and cleared again when the lone engine is destroyed.
    EXPECT_FALSE(kelbrook::engine::assetFolder().empty());
    KelbrookEngineDestroy(engine);
    EXPECT_TRUE(kelbrook::engine::assetFolder().empty());
}

} // namespace
