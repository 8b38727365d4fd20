/*
 * Fills the draft form's hooks for a payment against a rental. The form asks for one list,
 * /rentals, and cannotFill, showChoices and save read it as lists[0]. addFields builds a rental
 * menu that shows parties, plus purpose and method menus; each menu stores the user's pick on the
 * screen and calls refresh(). showChoices puts the kept picks back into the menus, and save turns
 * them into a "payment" draft.
 */
#include "features/rentals/draft_payment_form.h"

#include "features/rentals/draft_menus.h"

namespace kelbrook {

namespace {

// Fixed choices for the purpose and method menus. The screen's defaults, RENTAL and UPI, are among
// them, so setSelected finds them.
const std::vector<std::string> purposes{"ADVANCE", "DEPOSIT", "RENTAL", "BALANCE", "LATE_FEE", "DAMAGE", "REFUND"};
const std::vector<std::string> methods{"UPI", "CASH", "CARD"};

} // namespace

DraftPaymentScreen::DraftPaymentScreen(ProviderContainer& container, QWidget* parent)
    : DraftForm(container, tr("Unsynced. The shop decides the amount."), {"/rentals"}, parent)
{
    start();
}

QString DraftPaymentScreen::emptyMessage() const { return tr("Save a rental while online first."); }

bool DraftPaymentScreen::cannotFill(const std::vector<ShopList>& lists) const { return lists[0].records.empty(); }

void DraftPaymentScreen::addFields(DraftFields& fields)
{
    _rental = new RecordMenu(QStringLiteral("draft_rental_id"), tr("Rental"));
    connect(_rental, &RecordMenu::chosen, this, [this](const std::string& id) {
        _rentalId = id;
        refresh();
    });
    // Set here, before showChoices first fills the menu, because setRecords reads it when it
    // builds each item's parties.
    _rental->setShowsRentalParties(true);
    _purposeMenu = new TextMenu(QStringLiteral("draft_purpose"), tr("Purpose"), purposes);
    connect(_purposeMenu, &TextMenu::chosen, this, [this](const std::string& p) {
        _purpose = p;
        refresh();
    });
    _methodMenu = new TextMenu(QStringLiteral("draft_method"), tr("Method"), methods);
    connect(_methodMenu, &TextMenu::chosen, this, [this](const std::string& m) {
        _method = m;
        refresh();
    });
    fields.addField(_rental);
    fields.addField(_purposeMenu);
    fields.addField(_methodMenu);
}

void DraftPaymentScreen::showChoices(const std::vector<ShopList>& lists)
{
    _rental->setRecords(lists[0].records, _picked(_rentalId, lists[0].records).id());
    _purposeMenu->setSelected(_purpose);
    _methodMenu->setSelected(_method);
}

QCoro::Task<void> DraftPaymentScreen::save()
{
    // The emptiness check runs first, so cannotFill never indexes lists[0] of an empty vector.
    if (lists().empty() || cannotFill(lists()))
        co_return;
    const ShopRecord rental = _picked(_rentalId, lists()[0].records);
    Json fields = Json::object();
    fields["rental_id"] = rental.id();
    fields["purpose"] = _purpose;
    fields["method"] = _method;
    // With the default purpose, the draft's title reads "Payment · RENTAL".
    auto storing = store("payment", std::move(fields), "Payment · " + _purpose);
    co_await storing;
}

} // namespace kelbrook
