/*
 * Builds the dashboard's day board from the daily report and the rentals list. _render watches the
 * report first and returns before touching "/rentals" while the report has no value. Once it has
 * one, _render rebuilds the figure cards through showFigures, which skips the rebuild when the
 * figures are unchanged. It recomputes the due rentals through dueRentals only when the list
 * object or the day changes, caching them in _due alongside _dueOf. A card opens a
 * FilteredRecordPage that applies its figure's counts predicate on the report's day. boardFigures
 * is a function-local static, so the references that card lambdas capture stay valid.
 */
#include "features/dashboard/day_board.h"

#include "core/panels/async_panel.h"
#include "core/panels/card_button.h"
#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/page_navigator.h"
#include "core/panels/text_label.h"
#include "core/records/figure_value.h"
#include "core/records/rental_reminder.h"
#include "core/records/shop_list.h"
#include "core/sync/list_providers.h"
#include "core/text/qt_text.h"
#include "features/records/filtered_record_page.h"
#include "features/records/rental_rows_view.h"

#include <QDate>
#include <QLabel>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// This is the same report path the dashboard watches, so both read one provider.
constexpr const char* dailyReportPath = "/reports/daily";
constexpr const char* rentalsPath = "/rentals";
// Two cards side by side in the narrow window, all five in one row in the wide one.
constexpr int cardWidth = 168;

// Returns an empty string for a non-object, a missing key or a non-string value, so callers treat
// absent and empty alike.
std::string textOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool hasStatus(const Json& rental, const char* status) { return textOf(rental, "status") == status; }

// Only a rental that is out with "deposit_paise" of at least 1 counts; a deposit of 0 or 0.5 is
// not held.
bool holdsDeposit(const Json& rental)
{
    if (!rentalIsOut(rental) || !rental.is_object())
        return false;
    const auto deposit = rental.find("deposit_paise");
    return deposit != rental.end() && deposit->is_number() && deposit->get<double>() >= 1;
}

// Matches by prefix, so a timestamp whose date part is the day matches. The empty-day guard
// matters because starts_with("") would be true for every payment.
bool receivedOn(const Json& payment, const std::string& day)
{
    const std::string at = textOf(payment, "received_at");
    return !day.empty() && at.starts_with(day);
}

// The empty-day guard keeps an unknown day from matching rentals whose due date is also empty.
bool isDueOn(const Json& rental, const std::string& day)
{
    return rentalIsOut(rental) && !day.empty() && rentalDueDate(rental) == day;
}

QLabel* boardHeading(const QString& title, QWidget* parent)
{
    auto* label = new TextLabel(title, parent);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    return label;
}

} // namespace

// The vector is built once, on first use, so its labels are translated at that moment. Its order
// is the order of the cards. receivedOn is passed directly because its signature matches counts.
const std::vector<BoardFigure>& boardFigures()
{
    static const std::vector<BoardFigure> figures = {
        {"overdue_count", QObject::tr("Overdue"), rentalsPath,
         [](const Json& r, const std::string&) { return hasStatus(r, "OVERDUE"); }},
        {"ready_count", QObject::tr("Ready to rent"), rentalsPath,
         [](const Json& r, const std::string&) { return hasStatus(r, "READY_FOR_RENT"); }},
        {"returns_waiting_count", QObject::tr("Returns waiting"), rentalsPath,
         [](const Json& r, const std::string&) { return hasStatus(r, "RETURN_REQUESTED"); }},
        {"collected_today_paise", QObject::tr("Collected today"), "/payments", receivedOn},
        {"deposits_held_paise", QObject::tr("Deposits held"), rentalsPath,
         [](const Json& r, const std::string&) { return holdsDeposit(r); }},
    };
    return figures;
}

// Always gives a yyyy-MM-dd string: the report's "date" when it parses as ISO, otherwise this
// computer's current date.
std::string reportDay(const Json& report)
{
    const QDate date = QDate::fromString(toQString(textOf(report, "date")), Qt::ISODate);
    return (date.isValid() ? date : QDate::currentDate()).toString(Qt::ISODate).toStdString();
}

// The panel's callbacks retry by invalidating the rentals list, answer emptiness from _due, and
// build the view from _due. renderNow comes last because _render dereferences _dueToday.
DayBoard::DayBoard(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _cards(new QWidget(this)), _scope(container, [this] { _render(); })
{
    setObjectName(QStringLiteral("day_board"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(boardHeading(tr("Today's board"), this));
    new FlowLayout(8, _cards);
    column->addWidget(_cards);
    column->addWidget(boardHeading(tr("Due today"), this));
    _dueToday = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [this] { _container.invalidate(listProvider(rentalsPath)); },
        [this](const ShopList&) { return _due.empty(); }, [this](const ShopList&) { return dueTodayView(); }, this);
    column->addWidget(_dueToday);
    _scope.renderNow();
}

void DayBoard::_render()
{
    const AsyncValue<JsonObjectText> report = _scope.watch(objectProvider(dailyReportPath));
    const JsonObjectText* text = report.valueOrNull();
    // The board is the day's report's: without it (loading, failed) it shows nothing and asks for
    // nothing more; the dashboard's panel shows the report's spinner or error.
    setVisible(text != nullptr);
    if (!text)
        return;
    const Json data = text->value();
    // The day is taken from the report on every pass, so a report that moves to a new date moves
    // the board with it.
    const std::string day = reportDay(data);
    showFigures(data);
    AsyncValue<ShopList> rentals = _scope.watch(listProvider(rentalsPath));
    // newDay compares against the previous _day before it is overwritten. On the first pass _day
    // is empty and reportDay never is, so the first pass counts as a new day.
    const bool newDay = day != _day;
    _day = day;
    // The rentals are gone through once per list and day, not once for the panel's question and again
    // for its content.
    std::shared_ptr<const ShopList> list = rentals.sharedValue();
    // The shared_ptr is compared by identity: the same list object on the same day reuses _due.
    // While the list has no value (loading or failed), _due keeps its previous contents.
    if (list && (newDay || list != _dueOf)) {
        _due = dueRentals(*list);
        _dueOf = std::move(list);
    }
    // On the same day only the async state is passed on. On a new day setFields below passes the
    // state together with the same three callbacks.
    if (!newDay) {
        _dueToday->setValue(std::move(rentals));
        return;
    }
    // Another day: the same list keeps other rentals.
    _dueToday->setFields(
        std::move(rentals), [this] { _container.invalidate(listProvider(rentalsPath)); },
        [this](const ShopList&) { return _due.empty(); }, [this](const ShopList&) { return dueTodayView(); });
}

// Reads _day, so it must run after _render has stored the new day, as it does. Records are skipped
// on their raw text alone, before value() is read. For example, out of 300 rentals where 4 mention
// the day and none holds a backslash, only those 4 reach isDueOn.
std::vector<ShopRecord> DayBoard::dueRentals(const ShopList& list) const
{
    std::vector<ShopRecord> due;
    for (const ShopRecord& r : list.records) {
        // Only a rental whose text holds the day (or an escape, which could spell it) is read.
        const std::string_view text = r.raw().text();
        if (text.find(_day) == std::string_view::npos && text.find('\\') == std::string_view::npos)
            continue;
        if (isDueOn(r.raw().value(), _day))
            due.push_back(r);
    }
    return due;
}

// Builds a new view from the cached _due each time the panel asks, so it costs no pass over the
// list.
QWidget* DayBoard::dueTodayView() const
{
    auto* view = new RentalRowsView(QStringLiteral("due_today_"));
    setControlKey(view, QStringLiteral("board_due_today"), tr("Due today"));
    view->setRentals(_due);
    return view;
}

// A missing or non-object "figures" counts as an empty object. The count check makes an empty
// board re-run, which is harmless because it adds nothing.
void DayBoard::showFigures(const Json& report)
{
    const Json figures = report.is_object() && report.contains("figures") && report["figures"].is_object()
                             ? report["figures"]
                             : Json::object();
    if (figures == _shownFigures && _cards->layout()->count() > 0)
        return;
    _shownFigures = figures;
    // Old cards are deleted along with their layout items before the new ones are added, so no
    // stale card or connection remains.
    while (QLayoutItem* item = _cards->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A card is made only for a numeric figure. A report with "overdue_count": 3 and
    // "ready_count": "n/a" shows the Overdue card alone.
    for (const BoardFigure& figure : boardFigures()) {
        const auto value = figures.find(figure.key);
        if (value == figures.end() || !value->is_number())
            continue;
        auto* card = new CardButton(figure.label, _cards);
        card->setSubtitle(toQString(figureValue(figure.key, *value)));
        card->setSubtitlePixelSize(20);
        card->setCardHeight(80);
        card->setGeometry(16, 14);
        card->setFixedWidth(cardWidth);
        setControlKey(card, QStringLiteral("board_") + QLatin1String(figure.key));
        card->setToolTip(tr("Show the list"));
        _cards->layout()->addWidget(card);
        // figure is a reference into boardFigures' static vector, so it outlives the card.
        connect(card, &CardButton::clicked, this, [this, &figure] { openFigure(figure); });
    }
    _cards->setVisible(_cards->layout()->count() > 0);
}

// The day and the predicate are copied when the card is clicked, so the pushed page keeps
// filtering on that day even after the board moves to another.
void DayBoard::openFigure(const BoardFigure& figure)
{
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        return;
    const std::string day = _day;
    auto counts = figure.counts;
    navigator->push(new FilteredRecordPage(_container, figure.path,
                                           [counts, day](const ShopRecord& r) { return counts(r.raw().value(), day); }),
                    figure.label);
}

} // namespace kelbrook
