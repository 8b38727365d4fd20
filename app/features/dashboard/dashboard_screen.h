#pragma once

#include "core/state/watch_scope.h"

#include <QKeySequence>
#include <QString>
#include <QWidget>

class QLabel;

namespace kelbrook {

class AsyncPanelBase;

// The counter's quick actions: the dashboard's buttons, and keys that the shop frame answers on
// every one of its pages.
enum class QuickAction { rentOut, rentIn, scan, newCustomer };

inline constexpr QuickAction quickActions[] = {QuickAction::rentOut, QuickAction::rentIn, QuickAction::scan,
                                               QuickAction::newCustomer};

// Ctrl+O, Ctrl+I, F2 and Ctrl+N. Scan is on F2: Ctrl+F finds within lists, and no control of the
// program uses F2.
QKeySequence quickActionShortcut(QuickAction action);

// Pushes the action's page on the navigation stack of context's window (nothing when there is none).
void openQuickAction(ProviderContainer& container, QWidget* context, QuickAction action);

// The page the shop frame starts on: the greeting, today's rental count from "/reports/daily"
// ("today_rental_count"; "—" when the report has no whole count), and the four quick actions, always
// enabled: "quick_rent_out", "quick_rent_in", "quick_scan" and "quick_new_customer", each pushing its
// page. Each button's tooltip names the action's shortcut. Below them, the day's board (DayBoard).
class DashboardScreen : public QWidget {
    Q_OBJECT

public:
    explicit DashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void _render();
    void _addAction(QWidget* row, QuickAction action);

    ProviderContainer& _container;
    QLabel* _greeting;
    AsyncPanelBase* _report;
    WatchScope _scope; // last: dropped first, so no render runs during destruction
};

} // namespace kelbrook
