#pragma once

#include <QCoro/QCoroTask>

namespace kelbrook {

class ProviderContainer;

// Signs out from a screen ("Use a different account", the frames' sign-out). The gate is signed out
// before the service is told and GateController::signOut swallows the service's refusals; any
// failure left over is written to the console, since the screen that asked is already being replaced.
QCoro::Task<void> signOutFromScreen(ProviderContainer& container);

} // namespace kelbrook
