#pragma once

#include "core/database/shop_store.h"

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace kelbrook {

// The drafts of the Rentals page as the rows of a card list (drawn by RecordCardDelegate): the
// draft's title, its status line (_draftLabel) under it and, for a draft that still waits after a
// failed attempt, why it waits on a third line. Each row's control key is "draft_" followed by the
// draft's id. The model shows the list the state holds, in its order, without copying it, and keeps
// nothing per row: 50,000 drafts cost no more than the list itself.
class DraftListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit DraftListModel(QObject* parent = nullptr);

    // Shows these drafts; the same list again changes nothing (the view keeps its place).
    void setDrafts(std::shared_ptr<const std::vector<ShopDraft>> drafts);
    const std::vector<ShopDraft>& drafts() const { return *_drafts; }

    // Whether the cards are three lines high: when any draft waits with a reason, so that every card
    // of the list has the same height.
    bool showsReason() const { return _showsReason; }
    // How many of the drafts the shop refused.
    int refusedCount() const { return _refused; }
    // Why a draft still waits: the message of its last failed attempt, for an "unsynced" draft; else
    // empty (a refused draft's message is in its status line).
    static QString reasonOf(const ShopDraft& draft);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const std::vector<ShopDraft>> _drafts;
    bool _showsReason = false;
    int _refused = 0;
};

} // namespace kelbrook
