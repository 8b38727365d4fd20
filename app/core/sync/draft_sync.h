#pragma once

#include "core/api/api_exception.h"
#include "core/api/shop_api.h"
#include "core/api/shop_session.h"
#include "core/database/shop_store.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace kelbrook {

// Hands the drafts waiting on this machine to the service, when the user asks for it.
class DraftSync {
public:
    static inline const char* const path = "/sync/drafts";

    DraftSync(std::shared_ptr<ShopApi> api, std::shared_ptr<ShopStore> store);

    // Sends the shop's "unsynced" drafts one at a time, oldest first, each under its id as the
    // Idempotency-Key. Accepted drafts are removed; an ApiException is recorded on its draft (403,
    // 404 and 422 make it a "conflict") and the run goes on. Any other failure ends the run and is
    // rethrown; that draft keeps its row as it was.
    QCoro::Task<void> send(ShopSession session);

    // The status a draft takes after the service refused it with this failure.
    static std::string statusAfter(const ApiException& failure);
    // The request body of a draft: "kind" first, then the payload's entries in their order.
    static Json body(const ShopDraft& draft);

private:
    std::shared_ptr<ShopApi> _api;
    std::shared_ptr<ShopStore> _store;
};

} // namespace kelbrook
