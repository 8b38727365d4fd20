/*
 * Registers the SQLite plug-in with the given engine's plug-in registrar.
 */
#include "host_plugins.h"

#include "kelbrook_sqlite_plugin.h"

void RegisterHostPlugins(KelbrookEngineRef engine)
{
    KelbrookSqlitePluginRegisterWithRegistrar(KelbrookEngineGetPluginRegistrar(engine, KELBROOK_SQLITE_PLUGIN_NAME));
}
