#pragma once

#include "core/records/shop_record.h"
#include "core/state/watch_scope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelbrook {

class ProviderContainer;
class RecordListView;

// A pushed page that finds machines by the code printed on them: the help text, "scan_query" (Enter
// looks up), the error line ("scan_error"), "scan_lookup", and below them the machines of the last
// successful lookup as record cards that open their details, or "Nothing here yet." ("empty_state")
// when it found none. A lookup asks "/equipment?q=" with the trimmed query in the form style; earlier
// results stay on screen while a lookup runs and after one fails.
//
// Beside the results: when the rentals loaded hold a rental of the current result's machine that is
// ready to rent out or out with a customer, "scan_rent_out" ("Rent out") or "scan_take_back" ("Take
// back") opens the handoff with that rental picked; "scan_rentals" names the rentals they open.
//
// Keyboard: the query field has the focus when the page opens; after each lookup its text is
// selected, so the next code typed or scanned there replaces it.
class ScanScreen : public QWidget {
    Q_OBJECT

public:
    explicit ScanScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    // Puts code into the query field and looks it up (what a scan does); nothing while busy.
    void lookUp(const QString& code);

    // The page's title: "Scan QR".
    static QString title();

private:
    QCoro::Task<void> _lookup();
    void _render();
    // The handoff actions for the machine of the current result card.
    void _showHandoffActions();

    ProviderContainer& _container;
    QLineEdit* _query;
    QLabel* _errorLine;
    QPushButton* _button;
    QVBoxLayout* _resultsArea;
    QPointer<QWidget> _shownResults;
    std::optional<std::vector<ShopRecord>> _results; // the last successful lookup's records
    bool _resultsChanged = false;
    std::optional<QString> _error;
    bool _busy = false;
    bool _searched = false;
    QWidget* _actions;
    QLabel* _rentalsLine;
    QPushButton* _rentOutButton;
    QPushButton* _takeBackButton;
    std::string _rentOutId;  // the rental "Rent out" opens
    std::string _takeBackId; // the rental "Take back" opens
    WatchScope _scope;       // last: dropped first
};

// Shows the code looked up on a scan page of context's window: the page on top when it is one,
// otherwise a new one pushed above everything.
void openScan(ProviderContainer& container, QWidget* context, const QString& code);

} // namespace kelbrook
