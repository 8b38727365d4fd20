// kelbrook_engine_app.h - the engine's C++ face, for the application library it runs and for hosts
// that show the engine's view themselves (the Linux launcher).
//
// The engine loads the application library named in its start settings and, when a view controller
// is created, calls the library's entry point: an exported `extern "C" void f(void)` whose name is
// the settings' entry-point name, or kDefaultEntryPoint when that is empty. The entry point
// registers what the app needs from the platform (registerDocumentsFolderLookup) and hands its root
// widget to runApp. Everything here runs on the engine's (the host's main) thread.
#pragma once

#include "kelbrook_engine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kelbrook::engine {

// The entry point called when the settings name none.
inline constexpr const char* kDefaultEntryPoint = "kelbrook_app_main";
using EntryPoint = void (*)();

// Makes root the content of the running engine's view (filling it), replacing an earlier root; the
// view owns it from then on. False when no view is running: root is then destroyed.
KELBROOK_ENGINE_EXPORT bool runApp(std::unique_ptr<QWidget> root);

// The platform's lookup of the user's documents folder (an absolute path in UTF-8).
using DocumentsFolderLookup = std::function<std::string()>;

// Registers the lookup with the running engine, replacing an earlier one. Throws std::runtime_error
// naming the failure when there is no running engine or the lookup is empty.
KELBROOK_ENGINE_EXPORT void registerDocumentsFolderLookup(DocumentsFolderLookup lookup);

// The documents folder by the registered lookup; empty when none is registered or the lookup throws.
KELBROOK_ENGINE_EXPORT std::string documentsFolder();

// Asked when the user closes the window that shows the view (its close button, Alt+F4): true lets
// the window close now, false keeps it open, and the app may close it later with closeWindow().
using CloseRequestHandler = std::function<bool()>;

// Sets the running engine's handler (an empty one lets every close through); nothing happens
// without a running engine.
KELBROOK_ENGINE_EXPORT void setCloseRequestHandler(CloseRequestHandler handler);

// Closes the window that shows the running engine's view without asking the handler again.
KELBROOK_ENGINE_EXPORT void closeWindow();

// The running engine's asset folder as an absolute path; empty without a running engine.
KELBROOK_ENGINE_EXPORT std::string assetFolder();

// The running engine's entry-point arguments, in order.
KELBROOK_ENGINE_EXPORT std::vector<std::string> entryPointArguments();

// For a host without its own windows: shows the view as a top-level window titled title, of the
// given size in logical pixels (nothing happens for a null view).
KELBROOK_ENGINE_EXPORT void showViewTopLevel(KelbrookViewRef view, const char* title, int width, int height);

// The view's widget (null for a null view), for tests and tools that inspect what the view shows.
KELBROOK_ENGINE_EXPORT QWidget* viewWidget(KelbrookViewRef view);

// Runs the event loop until the last window is closed; returns its exit status.
KELBROOK_ENGINE_EXPORT int runEventLoop();

} // namespace kelbrook::engine
