#pragma once

#include "core/state/watch_scope.h"

#include <QWidget>

#include <string>

class QPushButton;

namespace kelbrook {

class AsyncPanelBase;
class ProviderContainer;
struct ShopList;

// Maintenance ("Maintenance"): a two-segment toggle, "Orders" ("maintenance_orders") and
// "Schedules" ("maintenance_schedules"), over the record list of the selected path,
// "/maintenance-orders" or "/maintenance-schedules". Only the selected path is watched, so switching
// drops the other list and switching back loads it afresh. Every new page starts with orders.
class MaintenanceScreen : public QWidget {
    Q_OBJECT

public:
    explicit MaintenanceScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool ordersShown() const { return _ordersShown; }
    std::string path() const;

private:
    void _select(bool orders);
    void _render();
    QWidget* _list(const ShopList& list);

    ProviderContainer& _container;
    bool _ordersShown = true;
    QPushButton* _orders;
    QPushButton* _schedules;
    AsyncPanelBase* _panel = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
