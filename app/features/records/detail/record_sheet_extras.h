#pragma once

#include "core/records/shop_record.h"
#include "core/state/watch_scope.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace kelbrook {

template <class T>
class AsyncPanel;
struct ShopList;

// Under a customer's or a machine's details: the heading "Rentals" and the rentals of the shop's
// list that belong to it (rentalHistory, newest first), each card ("history_" + id) opening its own
// details; the list's spinner, error with "Retry" or "Nothing here yet." while it has no such rows.
class RentalHistorySection : public QWidget {
    Q_OBJECT

public:
    RentalHistorySection(ProviderContainer& container, Json subject, QWidget* parent = nullptr);

private:
    void _render();

    Json _subject;
    std::shared_ptr<const ShopList> _historyOf; // the list _history was found in
    std::vector<ShopRecord> _history;
    AsyncPanel<ShopList>* _panel;
    WatchScope _scope;
};

// What the sheet shows under a record's details, or null when it shows nothing more: the reminder
// row of a rental (with the shop's name from the session), the history of a customer or a machine
// (only with a container to read the rentals from).
QWidget* recordSheetExtras(const ShopRecord& record, ProviderContainer* container, QWidget* parent);

} // namespace kelbrook
