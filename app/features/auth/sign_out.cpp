#include "features/auth/sign_out.h"

#include "core/session/gate_controller.h"

#include <QtGlobal>

#include <exception>

namespace kelbrook {

QCoro::Task<void> signOutFromScreen(ProviderContainer& container)
{
    try {
        auto signingOut = container.notifier(gateProvider).signOut();
        co_await signingOut;
    } catch (const std::exception& e) {
        // Signed out all the same; the screen that asked is going, so the console is where it shows.
        qWarning("Signing out: telling the shop failed: %s", e.what());
    } catch (...) {
        qWarning("Signing out: telling the shop failed for an unknown reason");
    }
}

} // namespace kelbrook
