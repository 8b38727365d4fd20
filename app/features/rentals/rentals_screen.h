#pragma once

#include "core/database/shop_store.h"
#include "core/records/shop_list.h"
#include "core/state/watch_scope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QListView;

namespace kelbrook {

class BusySpinner;
class DraftListModel;
class DraftSync;
class RecordListPanel;
struct DraftRun;

// The status line of a draft: "Conflict · " and the last error for a refused draft with one,
// "Conflict" for one without, "Unsynced" otherwise.
QString _draftLabel(const ShopDraft& draft);

// The one line after a run of sending: "2 sent, 1 refused, 1 waiting: the shop could not be
// reached." The waiting drafts' reason is given when they all share it; "No drafts were waiting." for
// a run that had none.
QString draftRunSummary(const DraftRun& run);

// The rentals destination: the four buttons ("draft_rental", "draft_return", "draft_payment" open the
// draft forms as pushed pages; "sync_drafts" sends the drafts waiting on this machine), the line of
// the sending run ("drafts_summary", with "drafts_sending" turning while it runs; also for a run that
// this page did not start), the drafts ("draft_" + id, newest first, at most 220 high, a card list
// over DraftListModel whose cards do nothing when tapped; absent while loading, failing or empty),
// how many of them the shop refused ("drafts_conflicts"), and the shop's rentals in a
// RecordListPanel (the cached-list note and the record cards; the first rows while a long list is read).
class RentalsScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int draftsMaxHeight = 220;

    explicit RentalsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // One sending run of the drafts, then the drafts and the rentals are loaded again. Does nothing
    // without a shop session or while a run is going (started here or on an earlier page); a
    // failure that is not the service's is written to the log.
    QCoro::Task<void> sendDrafts();

private:
    void _render();
    void showDrafts(const AsyncValue<std::vector<ShopDraft>>& drafts);
    // Follows the runs of this sender (the program's one) on the line beside the buttons.
    void followSender(std::shared_ptr<DraftSync> sync);
    void showRunStarted();
    void showSending(int tried, int total);
    void showRunEnded();

    BusySpinner* _sending = nullptr;
    QLabel* _summary = nullptr;
    QListView* _drafts;
    DraftListModel* _draftRows;
    QLabel* _conflictCount = nullptr;
    RecordListPanel* _rentals = nullptr;
    std::shared_ptr<DraftSync> _sync;
    WatchScope _scope;
};

} // namespace kelbrook
