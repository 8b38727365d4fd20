/*
 * kelbrook_engine.h - the UI engine's interface for host programs.
 *
 * Plain C so that any host (the Win32 program, the Linux launcher, test fakes) can call it.
 * Window-system values travel as plain integers and pointers:
 *   window handle (HWND), monitor handle (HMONITOR)  -> void*
 *   WPARAM                                           -> uintptr_t
 *   LPARAM, LRESULT                                  -> intptr_t
 * On Linux a native window is the view's window id, carried in the same void*.
 *
 * Ownership: the view controller owns its engine (and the view); destroying the controller shuts
 * both down. An engine that was never handed to a view controller is destroyed on its own.
 * All functions are called on the thread that created the engine (the host's main thread).
 */
#ifndef KELBROOK_ENGINE_H
#define KELBROOK_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* The engine library defines KELBROOK_ENGINE_IMPLEMENTATION while it builds itself. */
#if defined(_WIN32)
#  if defined(KELBROOK_ENGINE_IMPLEMENTATION)
#    define KELBROOK_ENGINE_EXPORT __declspec(dllexport)
#  else
#    define KELBROOK_ENGINE_EXPORT __declspec(dllimport)
#  endif
#else
#  define KELBROOK_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. */
typedef struct KelbrookEngineObject* KelbrookEngineRef;
typedef struct KelbrookViewControllerObject* KelbrookViewControllerRef;
typedef struct KelbrookViewObject* KelbrookViewRef;
typedef struct KelbrookPluginRegistrarObject* KelbrookPluginRegistrarRef;

/* Runs once, after the next frame has been drawn; context is the value given with it. */
typedef void (*KelbrookNextFrameCallback)(void* context);

/* What a host hands to the engine at start. All texts are UTF-8 and null-terminated. Relative
 * paths are taken relative to the folder of the running program file. The engine copies
 * everything it keeps; the caller's memory need only live for the call. */
typedef struct KelbrookEngineStartSettings {
    const char* assetFolder;      /* folder of the engine's compiled assets ("data\corvane_assets") */
    const char* dataFile;         /* the engine's text-handling data file ("data\icudtl.dat") */
    const char* appLibrary;       /* the application library to load and run ("data\app.so") */
    const char* entryPointName;   /* NULL or "": the application library's default entry point */
    size_t argumentCount;         /* number of entry-point arguments (0 when there are none) */
    const char* const* arguments; /* the entry-point arguments in order; NULL when there are none */
    int64_t reservedSetting1;     /* reserved for the engine; hosts pass 0 */
    int64_t reservedSetting2;     /* reserved for the engine; hosts pass 0 */
} KelbrookEngineStartSettings;

/* Creates an engine from the start settings; NULL when it cannot be created. */
KELBROOK_ENGINE_EXPORT KelbrookEngineRef KelbrookEngineCreate(const KelbrookEngineStartSettings* settings);

/* Destroys an engine that was never handed to a view controller (NULL is ignored). */
KELBROOK_ENGINE_EXPORT void KelbrookEngineDestroy(KelbrookEngineRef engine);

/* Creates a view controller of width x height physical pixels that takes ownership of engine (even
 * on failure); NULL on failure, after writing "Failed to create view controller." to standard error. */
KELBROOK_ENGINE_EXPORT KelbrookViewControllerRef KelbrookViewControllerCreate(int width, int height,
                                                                              KelbrookEngineRef engine);

/* Destroys the view controller, its view and its engine (NULL is ignored). */
KELBROOK_ENGINE_EXPORT void KelbrookViewControllerDestroy(KelbrookViewControllerRef controller);

/* The engine the view controller owns; NULL when it has none. */
KELBROOK_ENGINE_EXPORT KelbrookEngineRef KelbrookViewControllerGetEngine(KelbrookViewControllerRef controller);

/* The view the view controller owns; NULL when it has none. */
KELBROOK_ENGINE_EXPORT KelbrookViewRef KelbrookViewControllerGetView(KelbrookViewControllerRef controller);

/* The view's native window (an HWND on Windows) for the host to adopt as a child; NULL if none. */
KELBROOK_ENGINE_EXPORT void* KelbrookViewGetNativeWindow(KelbrookViewRef view);

/* Makes the view produce a frame now, even if nothing changed. */
KELBROOK_ENGINE_EXPORT void KelbrookViewControllerForceRedraw(KelbrookViewControllerRef controller);

/* Offers a top-level window message to the engine; true when it handled it, its result in *result. */
KELBROOK_ENGINE_EXPORT bool KelbrookViewControllerHandleTopLevelWindowMessage(KelbrookViewControllerRef controller,
                                                                              void* window, uint32_t message,
                                                                              uintptr_t wparam, intptr_t lparam,
                                                                              intptr_t* result);

/* The registrar through which the plug-in called pluginName registers itself with the engine. */
KELBROOK_ENGINE_EXPORT KelbrookPluginRegistrarRef KelbrookEngineGetPluginRegistrar(KelbrookEngineRef engine,
                                                                                   const char* pluginName);

/* The plug-in name this registrar was asked for (owned by the registrar). */
KELBROOK_ENGINE_EXPORT const char* KelbrookPluginRegistrarGetPluginName(KelbrookPluginRegistrarRef registrar);

/* Registers what a plug-in offers under a name (pluginInterface is the plug-in's own, lives as long
 * as the plug-in library); false when the name is empty or already taken. */
KELBROOK_ENGINE_EXPORT bool KelbrookPluginRegistrarRegisterPlugin(KelbrookPluginRegistrarRef registrar,
                                                                  const char* name, const void* pluginInterface);

/* What was registered under name with this engine; NULL when nothing was. */
KELBROOK_ENGINE_EXPORT const void* KelbrookEngineFindPlugin(KelbrookEngineRef engine, const char* name);

/* Sets the callback run once when the next frame has been drawn (replaces an earlier one; NULL clears). */
KELBROOK_ENGINE_EXPORT void KelbrookEngineSetNextFrameCallback(KelbrookEngineRef engine,
                                                               KelbrookNextFrameCallback callback, void* context);

/* Makes the engine pick up fonts installed on or removed from the system. */
KELBROOK_ENGINE_EXPORT void KelbrookEngineReloadSystemFonts(KelbrookEngineRef engine);

/* Dots per inch of a monitor (an HMONITOR on Windows, NULL for the primary); 96 means 100 %. */
KELBROOK_ENGINE_EXPORT unsigned KelbrookEngineGetMonitorDpi(void* monitor);

/* Makes the engine's own output follow standard output and error after the host reopened them. */
KELBROOK_ENGINE_EXPORT void KelbrookEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif /* KELBROOK_ENGINE_H */
