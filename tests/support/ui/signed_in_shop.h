#pragma once

// A shop signed in for screen tests: the sandbox service in-process, a container pointed at it (its
// database in a temporary folder, its time from a ManualScheduler), and the counter account signed in
// with its real token.
//
//     test::SignedInShop shop;
//     HandoffScreen screen(shop.container(), true);
//     ... shop.rental("3001")["status"] ...   // what the service holds now
//
// Header-only, like sandbox_container.h.

#include "core/state/manual_scheduler.h"
#include "core/sync/store_providers.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelbrook::test {

class SignedInShop {
public:
    explicit SignedInShop(const char* account = oneShopAccount)
    {
        _container = makeTestContainer(_shop.baseUrl(), _scheduler);
        runTask(_container->notifier(gateProvider).signIn(account, SandboxShop::password(account)));
    }
    ~SignedInShop() { _shop.service().setFaults({}); } // lets a stalled request end before the service stops

    SandboxShop& sandbox() { return _shop; }
    SandboxService& service() { return _shop.service(); }
    ProviderContainer& container() { return *_container; }
    ManualScheduler& scheduler() { return *_scheduler; }
    ShopSession session() { return *_container->read(sessionProvider); }

    // The service's list at path as it stands now, asked for directly.
    std::vector<Json> list(const std::string& path)
    {
        return runTask(_container->read(shopApiProvider)->getList(session(), path)).objects();
    }
    // The rental with the id as the service holds it now (null when there is none).
    Json rental(const std::string& id)
    {
        for (const Json& r : list("/rentals"))
            if (r.value("id", Json()).dump() == id || r.value("id", Json()) == Json(id))
                return r;
        return Json();
    }
    // Moves a rental on the service, as another counter would.
    void move(const std::string& id, Json body)
    {
        runTask(_container->read(shopApiProvider)->post(session(), "/rentals/" + id + "/transition", std::move(body)));
    }

private:
    SandboxShop _shop;
    std::shared_ptr<ManualScheduler> _scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<ProviderContainer> _container;
};

} // namespace kelbrook::test
