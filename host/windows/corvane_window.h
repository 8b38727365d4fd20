// The main window: a Win32Window that runs the UI engine's view in its client area and hands every
// window message to the engine first.
#ifndef KELBROOK_HOST_CORVANE_WINDOW_H
#define KELBROOK_HOST_CORVANE_WINDOW_H

#include <memory>

#include "engine_project.h"
#include "kelbrook_engine.h"
#include "win32_window.h"

class CorvaneWindow : public Win32Window {
public:
    // Keeps its own copy of the engine start settings.
    explicit CorvaneWindow(const EngineProject& project);
    ~CorvaneWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    struct ViewControllerRelease {
        void operator()(KelbrookViewControllerObject* controller) const { KelbrookViewControllerDestroy(controller); }
    };
    using ViewControllerOwner = std::unique_ptr<KelbrookViewControllerObject, ViewControllerRelease>;

    static void ShowOnFirstFrame(void* context);

    EngineProject project;
    ViewControllerOwner viewController;
};

#endif
