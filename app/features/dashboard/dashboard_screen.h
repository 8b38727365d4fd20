#pragma once

#include "core/state/watch_scope.h"

#include <QKeySequence>
#include <QString>
#include <QWidget>

class QLabel;

namespace kelbrook {

class AsyncPanelBase;

// The page the shop frame starts on: the greeting, today's rental count from "/reports/daily"
// ("today_rental_count"; "—" when the report has no whole count), and the four quick actions, always
// enabled: "quick_rent_out", "quick_rent_in", "quick_scan" and "quick_new_customer", each pushing its
// page. Every quick action also has a keyboard shortcut, named in its tooltip.
class DashboardScreen : public QWidget {
    Q_OBJECT

public:
    explicit DashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The shortcuts of the quick actions.
    static QKeySequence rentOutShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_O); }
    static QKeySequence rentInShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_I); }
    static QKeySequence scanShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_F); }
    static QKeySequence newCustomerShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_N); }

private:
    void _render();
    // Pushes page with its title on the window's navigation stack.
    void _open(QWidget* page, const QString& title);
    void _addAction(QWidget* row, const QString& key, const QString& label, const char* icon,
                    const QKeySequence& shortcut, std::function<void()> onPressed);

    ProviderContainer& _container;
    QLabel* _greeting;
    AsyncPanelBase* _report;
    WatchScope _scope; // last: dropped first, so no render runs during destruction
};

} // namespace kelbrook
