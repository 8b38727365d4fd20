/*
 * Fills the draft form's hooks for a return against a rental, read from the single /rentals list
 * as lists[0]. addFields builds a rental menu that shows parties and a condition menu; their picks
 * are kept on the screen and put back by showChoices. save stores them as a "return" draft.
 */
#include "features/rentals/draft_return_form.h"

#include "features/rentals/draft_menus.h"

namespace kelbrook {

namespace {

// The offered conditions. The default, GOOD, is among them, so the menu shows it before any
// choice.
const std::vector<std::string> conditions{"NEW", "GOOD", "FAIR", "WORN", "DAMAGED"};

} // namespace

DraftReturnScreen::DraftReturnScreen(ProviderContainer& container, QWidget* parent)
    : DraftForm(container, tr("Unsynced. The machine is not back until the shop accepts it."), {"/rentals"}, parent)
{
    start();
}

QString DraftReturnScreen::emptyMessage() const { return tr("Save a rental while online first."); }

bool DraftReturnScreen::cannotFill(const std::vector<ShopList>& lists) const { return lists[0].records.empty(); }

void DraftReturnScreen::addFields(DraftFields& fields)
{
    _rental = new RecordMenu(QStringLiteral("draft_rental_id"), tr("Rental"));
    connect(_rental, &RecordMenu::chosen, this, [this](const std::string& id) {
        _rentalId = id;
        refresh();
    });
    _rental->setShowsRentalParties(true);
    _conditionMenu = new TextMenu(QStringLiteral("draft_condition"), tr("Condition"), conditions);
    connect(_conditionMenu, &TextMenu::chosen, this, [this](const std::string& c) {
        _condition = c;
        refresh();
    });
    fields.addField(_rental);
    fields.addField(_conditionMenu);
}

void DraftReturnScreen::showChoices(const std::vector<ShopList>& lists)
{
    _rental->setRecords(lists[0].records, _picked(_rentalId, lists[0].records).id());
    _conditionMenu->setSelected(_condition);
}

QCoro::Task<void> DraftReturnScreen::save()
{
    if (lists().empty() || cannotFill(lists()))
        co_return;
    const ShopRecord rental = _picked(_rentalId, lists()[0].records);
    Json fields = Json::object();
    fields["rental_id"] = rental.id();
    fields["condition"] = _condition;
    // The title is "Return · " followed by the rental's own title.
    auto storing = store("return", std::move(fields), "Return · " + std::string(rental.title()));
    co_await storing;
}

} // namespace kelbrook
