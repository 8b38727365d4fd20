#pragma once

#include "core/database/shop_store.h"
#include "core/records/shop_list.h"
#include "core/state/watch_scope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStandardItemModel;

namespace kelbrook {

class BusySpinner;
class RecordListPanel;
struct DraftRun;

// The status line of a draft: "Conflict · " and the last error for a refused draft with one,
// "Conflict" for one without, "Unsynced" otherwise.
QString _draftLabel(const ShopDraft& draft);

// What a draft's card says under its title: the status line, and for a draft still waiting after a
// failed attempt, why ("Unsynced · The shop could not be reached.").
QString draftCardLine(const ShopDraft& draft);

// The one line after a run of sending: "2 sent, 1 refused, 1 waiting: the shop could not be
// reached." The waiting drafts' reason is given when they all share it; "No drafts were waiting." for
// a run that had none.
QString draftRunSummary(const DraftRun& run);

// The rentals destination: the four buttons ("draft_rental", "draft_return", "draft_payment" open the
// draft forms as pushed pages; "sync_drafts" sends the drafts waiting on this machine), the line of
// the sending run ("drafts_summary", with "drafts_sending" turning while it runs), the drafts
// ("draft_" + id, newest first, at most 220 high; absent while loading, failing or empty), the
// discarding of refused drafts ("draft_discard" and its confirmation), and the shop's rentals in a
// RecordListPanel (the cached-list note and the record cards; the first rows while a long list is read).
class RentalsScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int draftsMaxHeight = 220;

    explicit RentalsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // One sending run of the drafts, then the drafts and the rentals are loaded again. Does nothing
    // without a shop session or while a run is going; a failure that is not the service's is
    // written to the log.
    QCoro::Task<void> sendDrafts();

private:
    void render();
    void showDrafts(const AsyncValue<std::vector<ShopDraft>>& drafts);
    void showSending(int tried, int total);
    void endSending(const QString& summary);
    // Asks to discard the refused draft with the id, naming it; nothing happens until confirmed.
    void askDiscard(const std::string& id);
    void askDiscardChosen();
    void cancelDiscard();
    QCoro::Task<void> discard();
    const ShopDraft* draftById(const std::string& id) const;

    BusySpinner* _sending = nullptr;
    QLabel* _summary = nullptr;
    QListView* _drafts;
    QStandardItemModel* _draftRows;
    QWidget* _conflicts = nullptr;
    QLabel* _conflictCount = nullptr;
    QWidget* _confirm = nullptr;
    QLabel* _confirmText = nullptr;
    QPushButton* _confirmButton = nullptr;
    RecordListPanel* _rentals = nullptr;
    std::vector<ShopDraft> _shownDrafts;
    std::string _discarding; // the draft the confirmation names
    bool _running = false;
    WatchScope _scope;
};

} // namespace kelbrook
