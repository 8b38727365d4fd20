#pragma once

#include "core/api/api_exception.h"
#include "core/api/shop_api.h"
#include "core/api/shop_session.h"
#include "core/database/shop_store.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelbrook {

// What one run of sending did: how many drafts the service accepted, refused for good and left
// waiting, and the messages of the waiting ones in the order they were tried.
struct DraftRun {
    int sent = 0;
    int refused = 0;
    int waiting = 0;
    std::vector<std::string> waitingReasons;

    bool operator==(const DraftRun&) const = default;
};

// Hands the drafts waiting on this machine to the service, when the user asks for it.
class DraftSync {
public:
    static inline const char* const path = "/sync/drafts";

    DraftSync(std::shared_ptr<ShopApi> api, std::shared_ptr<ShopStore> store);

    // Sends the shop's "unsynced" drafts one at a time, oldest first, each under its id as the
    // Idempotency-Key. Accepted drafts are removed; an ApiException is recorded on its draft (403,
    // 404 and 422 make it a "conflict") and the run goes on. Any other failure ends the run and is
    // rethrown; that draft keeps its row as it was. progress, when given, is told how many drafts
    // the run holds and how many have been tried, before the first and after each one.
    using Progress = std::function<void(int tried, int total)>;
    QCoro::Task<DraftRun> send(ShopSession session, Progress progress = {});

    // The status a draft takes after the service refused it with this failure.
    static std::string statusAfter(const ApiException& failure);
    // The request body of a draft: "kind" first, then the payload's entries in their order.
    static Json body(const ShopDraft& draft);

private:
    std::shared_ptr<ShopApi> _api;
    std::shared_ptr<ShopStore> _store;
};

} // namespace kelbrook
