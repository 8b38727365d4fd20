/*
 * Fills the draft form's hooks for a new rental. The form asks for /customers and /equipment,
 * which the hooks read as lists[0] and lists[1]. The screen itself keeps the picked ids and the
 * Starts and Ends texts, so fields that addFields builds again show them. save sends them as a
 * "rental" draft titled after the customer and the machine.
 */
#include "features/rentals/draft_rental_form.h"

#include "features/rentals/draft_menus.h"

#include <QDateTime>
#include <QLineEdit>

namespace kelbrook {

DraftRentalScreen::DraftRentalScreen(ProviderContainer& container, QWidget* parent)
    : DraftForm(container,
                tr("Unsynced. This is not an active rental until the shop accepts it. The shop decides the amount."),
                {"/customers", "/equipment"}, parent)
{
    const QDateTime now = QDateTime::currentDateTime();
    _startsText = _isoDate(now);
    // Ends defaults to one day after Starts: 24 * 60 * 60 = 86,400 seconds.
    _endsText = _isoDate(now.addSecs(24 * 60 * 60));
    start();
}

QString DraftRentalScreen::emptyMessage() const { return tr("Save a customer and a machine while online first."); }

bool DraftRentalScreen::cannotFill(const std::vector<ShopList>& lists) const
{
    // Either empty list leaves nothing to choose in one of the two menus.
    return lists[0].records.empty() || lists[1].records.empty();
}

void DraftRentalScreen::addFields(DraftFields& fields)
{
    _customer = new RecordMenu(QStringLiteral("draft_customer"), tr("Customer"));
    connect(_customer, &RecordMenu::chosen, this, [this](const std::string& id) {
        _customerId = id;
        refresh();
    });
    _equipment = new RecordMenu(QStringLiteral("draft_equipment"), tr("Equipment"));
    connect(_equipment, &RecordMenu::chosen, this, [this](const std::string& id) {
        _equipmentId = id;
        refresh();
    });
    // Seeded from the kept texts, so fields built again show what was typed before, or the
    // defaults.
    _starts = new QLineEdit(_startsText);
    _ends = new QLineEdit(_endsText);
    // The texts outlive the fields, which go while the lists reload.
    connect(_starts, &QLineEdit::textChanged, this, [this](const QString& typed) { _startsText = typed; });
    connect(_ends, &QLineEdit::textChanged, this, [this](const QString& typed) { _endsText = typed; });
    fields.addField(_customer);
    fields.addField(_equipment);
    fields.addField(labelledTextField(QStringLiteral("draft_starts"), tr("Starts"), _starts, &fields));
    fields.addField(labelledTextField(QStringLiteral("draft_ends"), tr("Ends"), _ends, &fields));
}

void DraftRentalScreen::showChoices(const std::vector<ShopList>& lists)
{
    _customer->setRecords(lists[0].records, _picked(_customerId, lists[0].records).id());
    _equipment->setRecords(lists[1].records, _picked(_equipmentId, lists[1].records).id());
}

QCoro::Task<void> DraftRentalScreen::save()
{
    // The size check runs first, so cannotFill can index both lists.
    if (lists().size() < 2 || cannotFill(lists()))
        co_return;
    const ShopRecord customer = _picked(_customerId, lists()[0].records);
    const ShopRecord machine = _picked(_equipmentId, lists()[1].records);
    Json fields = Json::object();
    fields["customer_id"] = customer.id();
    fields["equipment_id"] = machine.id();
    // Starts and Ends go as typed; nothing here parses them.
    fields["starts_at"] = _startsText.toStdString();
    fields["ends_at"] = _endsText.toStdString();
    auto storing =
        store("rental", std::move(fields), std::string(customer.title()) + " · " + std::string(machine.title()));
    co_await storing;
}

} // namespace kelbrook
