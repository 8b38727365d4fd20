/*
 * kelbrook_sqlite_plugin.h - the native plug-in that supplies the SQLite library to the engine.
 *
 * A host asks the engine for the registrar of KELBROOK_SQLITE_PLUGIN_NAME and passes it to
 * KelbrookSqlitePluginRegisterWithRegistrar. The plug-in then registers a KelbrookSqliteLibrary
 * under KELBROOK_SQLITE_LIBRARY_INTERFACE, which the engine's side finds with KelbrookEngineFindPlugin.
 */
#ifndef KELBROOK_SQLITE_PLUGIN_H
#define KELBROOK_SQLITE_PLUGIN_H

#include <stdint.h>

#include "kelbrook_engine.h"

#if defined(_WIN32)
#  if defined(KELBROOK_SQLITE_PLUGIN_IMPLEMENTATION)
#    define KELBROOK_SQLITE_PLUGIN_EXPORT __declspec(dllexport)
#  else
#    define KELBROOK_SQLITE_PLUGIN_EXPORT __declspec(dllimport)
#  endif
#else
#  define KELBROOK_SQLITE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* The plug-in's own name, under which a host asks for its registrar. */
#define KELBROOK_SQLITE_PLUGIN_NAME "kelbrook_sqlite_plugin"

/* The name under which the plug-in registers the SQLite library it supplies. */
#define KELBROOK_SQLITE_LIBRARY_INTERFACE "sqlite3"

#ifdef __cplusplus
extern "C" {
#endif

/* What the plug-in registers: the SQLite library's own version queries. */
typedef struct KelbrookSqliteLibrary {
    uint32_t structSize;                 /* sizeof(KelbrookSqliteLibrary) */
    const char* (*libraryVersion)(void); /* sqlite3_libversion */
    int (*libraryVersionNumber)(void);   /* sqlite3_libversion_number */
    const char* (*sourceId)(void);       /* sqlite3_sourceid */
} KelbrookSqliteLibrary;

/* Registers the SQLite library with the engine through the registrar (NULL is ignored). */
KELBROOK_SQLITE_PLUGIN_EXPORT void KelbrookSqlitePluginRegisterWithRegistrar(KelbrookPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* KELBROOK_SQLITE_PLUGIN_H */
