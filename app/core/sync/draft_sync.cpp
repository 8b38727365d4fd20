#include "core/sync/draft_sync.h"

#include <QPointer>

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace kelbrook {

// Shared by the run and the callers that joined it, so that they hear of its end even when the
// sender is gone by then.
struct DraftSync::RunEnd {
    bool over = false;
    DraftRun outcome;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiting;

    // Records the outcome and resumes every caller waiting for it, in the order they joined.
    void end(const DraftRun& run, std::exception_ptr error)
    {
        over = true;
        outcome = run;
        failure = std::move(error);
        const std::vector<std::coroutine_handle<>> resuming = std::exchange(waiting, {});
        for (std::coroutine_handle<> caller : resuming)
            caller.resume();
    }
};

namespace {

// Suspends a caller until the run is over.
struct RunIsOver {
    std::shared_ptr<DraftSync::RunEnd> end;

    bool await_ready() const noexcept { return end->over; }
    void await_suspend(std::coroutine_handle<> caller) { end->waiting.push_back(caller); }
    void await_resume() const noexcept {}
};

// Tells one caller's progress function how the run gets on, for as long as the call lasts.
class ProgressListener {
public:
    ProgressListener(DraftSync& sync, DraftSync::Progress progress)
    {
        if (progress)
            _connection = QObject::connect(&sync, &DraftSync::runProgressed, std::move(progress));
    }
    ~ProgressListener() { QObject::disconnect(_connection); }
    ProgressListener(const ProgressListener&) = delete;
    ProgressListener& operator=(const ProgressListener&) = delete;

private:
    QMetaObject::Connection _connection;
};

// One run: every pending draft of the session's shop, in order. Holds only what it is given.
QCoro::Task<DraftRun> sendPending(std::shared_ptr<ShopApi> api, std::shared_ptr<ShopStore> store, ShopSession session,
                                  DraftSync::Progress progress)
{
    // Tasks are named before they are awaited (g++ 12 and temporaries of co_await expressions).
    QCoro::Task<std::vector<ShopDraft>> reading = store->pending(session.companyId);
    const std::vector<ShopDraft> drafts = co_await reading;
    const int total = static_cast<int>(drafts.size());
    DraftRun run;
    progress(0, total);
    for (const ShopDraft& draft : drafts) {
        std::optional<ApiException> refused;
        try {
            Json request = DraftSync::body(draft);
            QCoro::Task<JsonObjectText> posting = api->post(session, DraftSync::path, std::move(request), draft.id);
            co_await posting;
        } catch (const ApiException& failure) {
            refused = failure;
        }
        if (refused) {
            const std::string status = DraftSync::statusAfter(*refused);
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
        progress(run.sent + run.refused + run.waiting, total);
    }
    co_return run;
}

} // namespace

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
    const ProgressListener listening(*this, std::move(progress));
    if (_current) {
        QCoro::Task<DraftRun> joining = join(_current);
        DraftRun joined = co_await joining;
        co_return joined;
    }
    QCoro::Task<DraftRun> running = run(std::move(session));
    DraftRun outcome = co_await running;
    co_return outcome;
}

QCoro::Task<DraftRun> DraftSync::join(std::shared_ptr<RunEnd> end)
{
    // Named before it is awaited: g++ 12 destroys a temporary awaiter of a co_await expression twice.
    RunIsOver over{end};
    co_await over;
    if (end->failure)
        std::rethrow_exception(end->failure);
    DraftRun outcome = end->outcome;
    co_return outcome;
}

QCoro::Task<DraftRun> DraftSync::run(ShopSession session)
{
    // The run holds its own references: the sender may be rebuilt, or end, while requests are out.
    const auto end = std::make_shared<RunEnd>();
    _current = end;
    _tried = 0;
    _total = 0;
    emit runStarted();

    QPointer<DraftSync> self(this);
    const auto progress = [self](int tried, int total) {
        if (self)
            self->progressed(tried, total);
    };
    DraftRun outcome;
    std::exception_ptr failure;
    try {
        QCoro::Task<DraftRun> sending = sendPending(_api, _store, std::move(session), progress);
        outcome = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->ended(outcome, failure != nullptr);
    end->end(outcome, failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

void DraftSync::progressed(int tried, int total)
{
    _tried = tried;
    _total = total;
    emit runProgressed(tried, total);
}

void DraftSync::ended(const DraftRun& run, bool failed)
{
    _current.reset();
    _tried = 0;
    _total = 0;
    _lastRun = run;
    _lastRunFailed = failed;
    emit runEnded();
}

} // namespace kelbrook
