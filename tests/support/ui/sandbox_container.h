#pragma once

// A state container for widget tests, pointed at the sandbox shop service running in-process
// (support/sandbox_shop.h).
//
//     SandboxShop shop;                                   // seeded, on an ephemeral loopback port
//     auto container = makeTestContainer(shop.baseUrl());  // time from a ManualScheduler
//     LoginScreen screen(*container);
//     ... control(screen, "login_password").type(shop.password(oneShopAccount)) ...
//     shop.service().setFaults({.refuse = true});        // the shop stops answering
//
// Header-only: UI tests link the sandbox library, the shared test support does not.

#include "core/session/gate_controller.h"
#include "core/state/manual_scheduler.h"
#include "core/state/provider_container.h"
#include "core/sync/store_providers.h"
#include "support/sandbox_shop.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelbrook::test {

// Database folders inside a new temporary folder that lives as long as the returned value (and every
// copy of it): a container given them keeps its database away from the user's own files.
inline DatabaseFolders temporaryDatabaseFolders()
{
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid())
        throw std::runtime_error("no temporary folder for the test database");
    auto path = [folder]() -> std::optional<std::string> { return folder->path().toStdString(); };
    return DatabaseFolders{path, path};
}

// A container whose client talks to baseUrl (head time-out shortened so that no test waits 20 s),
// whose database lives in a temporary folder of its own (see temporaryDatabaseFolders) and whose time
// comes from scheduler; extra overrides come last.
inline std::unique_ptr<ProviderContainer>
makeTestContainer(const std::string& baseUrl,
                  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(),
                  std::vector<Override> extra = {})
{
    std::vector<Override> overrides{serviceBaseUrlProvider.overrideWithValue(baseUrl),
                                    serviceHeadTimeoutProvider.overrideWithValue(std::chrono::seconds(5)),
                                    databaseFoldersProvider.overrideWithValue(temporaryDatabaseFolders())};
    for (auto& o : extra)
        overrides.push_back(std::move(o));
    return std::make_unique<ProviderContainer>(std::move(overrides), std::move(scheduler));
}

} // namespace kelbrook::test
