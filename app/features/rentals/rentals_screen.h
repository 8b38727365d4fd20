#pragma once

#include "core/records/shop_list.h"
#include "core/state/watch_scope.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <vector>

class QListView;
class QStandardItemModel;

namespace kelbrook {

template <class T>
class AsyncPanel;
struct ShopDraft;

// The status line of a draft: "Conflict · " and the last error for a refused draft with one,
// "Conflict" for one without, "Unsynced" otherwise.
QString _draftLabel(const ShopDraft& draft);

// The rentals destination: the four buttons ("draft_rental", "draft_return", "draft_payment" open the
// draft forms as pushed pages; "sync_drafts" sends the drafts waiting on this machine), the drafts
// ("draft_" + id, newest first, at most 220 high; absent while loading, failing or empty), and the
// shop's rentals through AsyncPanel with the cached-list note and the record cards.
class RentalsScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int draftsMaxHeight = 220;

    explicit RentalsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // One sending run of the drafts, then the drafts and the rentals are loaded again. Does nothing
    // without a shop session; a failure that is not the service's is written to the log.
    QCoro::Task<void> sendDrafts();

private:
    void render();
    void showDrafts(const AsyncValue<std::vector<ShopDraft>>& drafts);

    QListView* _drafts;
    QStandardItemModel* _draftRows;
    AsyncPanel<ShopList>* _rentals = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
