// kelbrook_rental: opens the main window, starts the UI engine with the application library and
// runs the message loop until the window is closed.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>

#include "corvane_window.h"
#include "engine_project.h"
#include "host_utils.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    // Attach to the console of a program that started us; open one only under a debugger.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.SetEntryPointArguments(CollectArguments());

    auto* window = new CorvaneWindow(project);
    if (!window->Open(L"Kelbrook Rental", Win32Window::Point{10, 10}, Win32Window::Size{1280, 720})) {
        delete window;
        return EXIT_FAILURE;
    }
    window->SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    delete window;
    return EXIT_SUCCESS;
}
