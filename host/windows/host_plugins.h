// The native plug-ins the application needs, registered with the engine at start.
#ifndef KELBROOK_HOST_HOST_PLUGINS_H
#define KELBROOK_HOST_HOST_PLUGINS_H

#include "kelbrook_engine.h"

// Registers every plug-in of the program (the SQLite library plug-in) with the engine.
void RegisterHostPlugins(KelbrookEngineRef engine);

#endif
