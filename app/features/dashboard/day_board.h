#pragma once

#include "core/json/json_object_text.h"
#include "core/json/json_value.h"
#include "core/records/shop_record.h"
#include "core/state/watch_scope.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelbrook {

template <class T>
class AsyncPanel;
struct ShopList;

// One figure of the daily report that the board shows, and the list behind it.
struct BoardFigure {
    const char* key;  // the figure's key in "figures"; the card's control key is "board_" + key
    QString label;    // the card's label and the title of the list it opens
    std::string path; // the service list the card opens
    // Whether a record of that list is one the figure counts, on the day (ISO date) of the report.
    std::function<bool(const Json& record, const std::string& today)> counts;
};

// The board's figures, in order: overdue, ready to rent, returns waiting, collected today, deposits
// held.
const std::vector<BoardFigure>& boardFigures();

// The day of a daily report: its "date" when that is an ISO date, else today on this computer.
std::string reportDay(const Json& report);

// The day's board on the dashboard, beside its figure and quick actions: a card for each board
// figure the daily report holds as a number (its label over its value by the figure-value rule),
// each opening the list of the rentals (or, for the money collected, the payments) it counts as a
// pushed page; and "Due today" ("board_due_today"): the rentals out whose due date is the report's
// day, each card ("due_today_" + id) opening its details. Until the report is in (and while it
// fails) the board is hidden and reads nothing: the report's spinner and error stand above, in the
// dashboard's panel. The list of rentals has its own.
class DayBoard : public QWidget {
    Q_OBJECT

public:
    explicit DayBoard(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void _render();
    void showFigures(const Json& report);
    void openFigure(const BoardFigure& figure);
    std::vector<ShopRecord> dueRentals(const ShopList& list) const;
    QWidget* dueTodayView() const;

    ProviderContainer& _container;
    QWidget* _cards;
    std::string _day;
    Json _shownFigures;
    std::shared_ptr<const ShopList> _dueOf; // the list _due was found in, on _day
    std::vector<ShopRecord> _due;
    AsyncPanel<ShopList>* _dueToday;
    WatchScope _scope;
};

} // namespace kelbrook
