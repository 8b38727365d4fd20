#include "core/sync/draft_sync.h"

#include <optional>
#include <vector>

namespace kelbrook {

DraftSync::DraftSync(std::shared_ptr<ShopApi> api, std::shared_ptr<ShopStore> store)
    : _api(std::move(api)), _store(std::move(store))
{}

std::string DraftSync::statusAfter(const ApiException& failure)
{
    switch (failure.status()) {
    case 403:
    case 404:
    case 422:
        return ShopStore::conflict;
    default:
        return ShopStore::unsynced;
    }
}

Json DraftSync::body(const ShopDraft& draft)
{
    Json body = Json::object();
    body["kind"] = draft.kind;
    if (draft.payload.is_object()) {
        for (const auto& [key, value] : draft.payload.items())
            body[key] = value; // a payload "kind" replaces the value, keeping the first place
    }
    return body;
}

QCoro::Task<DraftRun> DraftSync::send(ShopSession session, Progress progress)
{
    // The run holds its own references: the sender may be rebuilt while requests are out.
    const std::shared_ptr<ShopApi> api = _api;
    const std::shared_ptr<ShopStore> store = _store;

    // Tasks are named before they are awaited (g++ 12 and temporaries of co_await expressions).
    QCoro::Task<std::vector<ShopDraft>> reading = store->pending(session.companyId);
    const std::vector<ShopDraft> drafts = co_await reading;
    const int total = static_cast<int>(drafts.size());
    DraftRun run;
    if (progress)
        progress(0, total);
    for (const ShopDraft& draft : drafts) {
        std::optional<ApiException> refused;
        try {
            Json request = body(draft);
            QCoro::Task<JsonObjectText> posting = api->post(session, path, std::move(request), draft.id);
            co_await posting;
        } catch (const ApiException& failure) {
            refused = failure;
        }
        if (refused) {
            const std::string status = statusAfter(*refused);
            QCoro::Task<void> noting = store->noteResult(draft.id, refused->message(), status);
            co_await noting;
            if (status == ShopStore::conflict) {
                ++run.refused;
            } else {
                ++run.waiting;
                run.waitingReasons.push_back(refused->message());
            }
        } else {
            QCoro::Task<void> removing = store->removeDraft(draft.id);
            co_await removing;
            ++run.sent;
        }
        if (progress)
            progress(run.sent + run.refused + run.waiting, total);
    }
    co_return run;
}

} // namespace kelbrook
