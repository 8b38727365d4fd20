#pragma once

#include "core/api/api_exception.h"
#include "core/api/shop_api.h"
#include "core/api/shop_session.h"
#include "core/database/shop_store.h"

#include <QCoro/QCoroTask>
#include <QObject>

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

// Hands the drafts waiting on this machine to the service, when the user asks for it. The program
// has one (draftSyncProvider), and it runs one sending run at a time, whichever page asked: a send
// while a run goes joins that run. Pages follow a run through the signals, also a run that another
// page started.
class DraftSync : public QObject {
    Q_OBJECT

public:
    static inline const char* const path = "/sync/drafts";

    DraftSync(std::shared_ptr<ShopApi> api, std::shared_ptr<ShopStore> store);

    // Sends the shop's "unsynced" drafts one at a time, oldest first, each under its id as the
    // Idempotency-Key. Accepted drafts are removed; an ApiException is recorded on its draft (403,
    // 404 and 422 make it a "conflict") and the run goes on. Any other failure ends the run and is
    // rethrown; that draft keeps its row as it was. progress, when given, is told how many drafts
    // the run holds and how many have been tried, before the first and after each one.
    //
    // While a run goes, a send starts no run of its own: it waits for the run that goes and yields
    // its outcome (or fails with its failure); its progress is told how that run gets on.
    using Progress = std::function<void(int tried, int total)>;
    QCoro::Task<DraftRun> send(ShopSession session, Progress progress = {});

    // Whether a run goes, and how far it is: drafts tried and the run's total (both 0 until its
    // list has been read).
    bool isRunning() const { return _current != nullptr; }
    int tried() const { return _tried; }
    int total() const { return _total; }
    // How the last run that ended went: what it did, or whether it failed.
    const DraftRun& lastRun() const { return _lastRun; }
    bool lastRunFailed() const { return _lastRunFailed; }

    // The status a draft takes after the service refused it with this failure.
    static std::string statusAfter(const ApiException& failure);
    // The request body of a draft: "kind" first, then the payload's entries in their order.
    static Json body(const ShopDraft& draft);

    struct RunEnd; // how the run that goes ends, for the callers that joined it

signals:
    void runStarted();
    void runProgressed(int tried, int total);
    // The run is over; lastRun() and lastRunFailed() say how it went.
    void runEnded();

private:
    QCoro::Task<DraftRun> run(ShopSession session);
    static QCoro::Task<DraftRun> join(std::shared_ptr<RunEnd> end);
    void progressed(int tried, int total);
    void ended(const DraftRun& run, bool failed);

    std::shared_ptr<ShopApi> _api;
    std::shared_ptr<ShopStore> _store;
    std::shared_ptr<RunEnd> _current; // the run that goes, if any
    int _tried = 0;
    int _total = 0;
    DraftRun _lastRun;
    bool _lastRunFailed = false;
};

} // namespace kelbrook
