#include "features/auth/sign_out.h"

#include "core/session/gate_controller.h"

namespace kelbrook {

QCoro::Task<void> signOutFromScreen(ProviderContainer& container)
{
    try {
        auto signingOut = container.notifier(gateProvider).signOut();
        co_await signingOut;
    } catch (...) {
        // Signed out whatever the service said.
    }
}

} // namespace kelbrook
