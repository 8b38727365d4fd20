/*
 * Runs the UI engine inside the Win32 main window: once the native window exists, AfterCreate
 * builds the engine from the stored project and hands it to a view controller sized to the client
 * area. It then embeds the view's native window as child content, and keeps the window hidden
 * until the engine reports its first frame. Every message goes to the controller first;
 * WM_FONTCHANGE also reloads the engine's system fonts. BeforeDestroy releases the controller when
 * the window is torn down.
 */
#include "corvane_window.h"

#include <vector>

#include "host_plugins.h"

CorvaneWindow::CorvaneWindow(const EngineProject& startSettings) : project(startSettings) {}

// Destroys the controller here because the base destructor's Teardown calls only the base
// BeforeDestroy.
CorvaneWindow::~CorvaneWindow() { viewController.reset(); }

void CorvaneWindow::ShowOnFirstFrame(void* context) { static_cast<CorvaneWindow*>(context)->ShowNormally(); }

bool CorvaneWindow::AfterCreate()
{
    if (!Win32Window::AfterCreate())
        return false;

    const RECT frame = GetClientArea();

    // The settings point into argumentTexts and project, so both stay alive and unchanged through
    // KelbrookEngineCreate.
    std::vector<const char*> argumentTexts;
    const KelbrookEngineStartSettings settings = project.StartSettings(argumentTexts);
    KelbrookEngineRef engine = KelbrookEngineCreate(&settings);
    if (!engine) {
        viewController.reset();
        return false;
    }
    // The new controller owns the engine from here on, whether or not it could be made.
    viewController.reset(KelbrookViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, engine));
    if (!viewController)
        return false;

    engine = KelbrookViewControllerGetEngine(viewController.get());
    KelbrookViewRef view = KelbrookViewControllerGetView(viewController.get());
    if (!engine || !view)
        return false;

    RegisterHostPlugins(engine);
    AdoptContent(static_cast<HWND>(KelbrookViewGetNativeWindow(view)));
    // The window was created without WS_VISIBLE; passing this as context lets the first drawn
    // frame call ShowNormally, so no blank window shows.
    KelbrookEngineSetNextFrameCallback(engine, &CorvaneWindow::ShowOnFirstFrame, this);
    KelbrookViewControllerForceRedraw(viewController.get());
    return true;
}

void CorvaneWindow::BeforeDestroy()
{
    if (viewController) {
        // Moving the owner out first leaves viewController empty while the controller is
        // destroyed, so HandleMessage skips the engine for any message sent meanwhile.
        ViewControllerOwner released = std::move(viewController);
        released.reset();
    }
}

LRESULT CorvaneWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (viewController) {
        intptr_t result = 0;
        if (KelbrookViewControllerHandleTopLevelWindowMessage(viewController.get(), window, message, wparam, lparam,
                                                              &result)) {
            return result;
        }
    }

    // Reached only when the controller did not consume the message itself.
    if (message == WM_FONTCHANGE && viewController) {
        if (KelbrookEngineRef engine = KelbrookViewControllerGetEngine(viewController.get())) {
            KelbrookEngineReloadSystemFonts(engine);
        }
    }

    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
