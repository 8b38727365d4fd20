#pragma once

#include "core/json/json_value.h"
#include "core/state/watch_scope.h"

#include <QWidget>

namespace kelbrook {

class AsyncPanelBase;
class ProviderContainer;
struct ShopList;

// The ledger ("Accounting"): the note "These figures are the journal lines. A deposit is not
// income.", the ledger's summary figures from "/ledger" (at most the eight of the ledger table, in
// its order and with its labels, each only when its value is a number; "figure_" + key on each
// value), the heading "Entries", and the journal entries from "/ledger/entries" as record cards that
// open their details, with "Export CSV". The two panels load, fail and retry on their own.
class AccountingScreen : public QWidget {
    Q_OBJECT

public:
    explicit AccountingScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void _render();
    QWidget* _figures(const Json& ledger);
    QWidget* _entries(const ShopList& entries);

    ProviderContainer& _container;
    AsyncPanelBase* _ledger = nullptr;
    AsyncPanelBase* _entryPanel = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
