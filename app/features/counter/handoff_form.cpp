// The handoff's form for the picked rental: the boxes, the condition, the button of the direction,
// and the lines that say which rental it is, when it is due and whether the customer's KYC is done.

#include "features/counter/handoff_screen.h"

#include "core/json/json_text_value.h"
#include "core/records/rental_due.h"
#include "core/records/rental_parties.h"
#include "core/records/rental_reminder.h"
#include "core/sync/list_providers.h"
#include "core/text/qt_text.h"
#include "detail/handoff_parts.h"
#include "features/counter/handoff_rentals.h"
#include "features/records/reminder_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kelbrook {

using namespace handoff;

namespace {

std::string scalarText(JsonTextValue value)
{
    if (value.isString())
        return value.string();
    if (value.isNumber())
        return std::string(value.text());
    return {};
}

// The id of the rental's customer: its nested "customer"'s "id", else "customer_id".
std::string customerIdOf(const ShopRecord& rental)
{
    std::string nested;
    std::string flat;
    JsonTextValue(rental.raw().text()).forEachMember([&](std::string_view key, JsonTextValue value) {
        if (key == "customer" && value.isObject()) {
            value.forEachMember([&nested](std::string_view inner, JsonTextValue v) {
                if (inner == "id")
                    nested = scalarText(v);
                return inner != "id";
            });
        } else if (key == "customer_id") {
            flat = scalarText(value);
        }
        return true;
    });
    return nested.empty() ? flat : nested;
}

// The customer's "kyc_status" in the customers list; nothing when the list does not hold the
// customer or says nothing of it.
std::optional<std::string> kycStatusOf(const std::vector<ShopRecord>& customers, const std::string& id)
{
    if (id.empty())
        return std::nullopt;
    for (const ShopRecord& customer : customers) {
        if (customer.id() != id)
            continue;
        std::optional<std::string> status;
        JsonTextValue(customer.raw().text()).forEachMember([&status](std::string_view key, JsonTextValue value) {
            if (key == "kyc_status")
                status = scalarText(value);
            return key != "kyc_status";
        });
        return status;
    }
    return std::nullopt;
}

} // namespace

QString HandoffScreen::_conditionLabel(const std::string& code)
{
    static const std::array<std::pair<const char*, const char*>, 5> labels = {{
        {"NEW", "New"},
        {"GOOD", "Good"},
        {"FAIR", "Fair"},
        {"WORN", "Worn"},
        {"DAMAGED", "Damaged"},
    }};
    for (const auto& [c, label] : labels)
        if (code == c)
            return tr(label);
    return toQString(code);
}

void HandoffScreen::_showForm()
{
    const ShopRecord* picked = _picked();
    _form->setVisible(picked != nullptr);
    const std::string pickedLine = _pickedLine();
    showLine(_pickedRentalLine, pickedLine.empty() ? std::nullopt : std::optional<QString>(toQString(pickedLine)));
    if (!picked)
        return;
    _showDueAndKyc(*picked);
    _showReminder(*picked);
    if (_rentOut)
        _rentOutForm();
    else
        _rentInForm(*picked);
}

void HandoffScreen::_showDueAndKyc(const ShopRecord& rental)
{
    const std::optional<RentalDue> due = rentalDue(rental);
    showLine(_dueLine, due ? std::optional<QString>(toQString(due->line())) : std::nullopt);
    setKind(_dueLine, due && due->overdue ? QStringLiteral("error") : QStringLiteral("subtitle"));
    if (!_rentOut) {
        showLine(_kycLine, std::nullopt);
        return;
    }
    // Renting out: the customers list says whether the customer's KYC is done. It only warns.
    const AsyncValue<ShopList> customers = _scope.watch(listProvider(customersPath));
    std::optional<std::string> kyc;
    if (customers.hasValue())
        kyc = kycStatusOf(customers.value().records, customerIdOf(rental));
    std::optional<QString> warning;
    if (kyc && *kyc != "VERIFIED") {
        const QString status = kyc->empty() ? tr("not given") : toQString(*kyc);
        warning = tr("The customer's KYC is not verified (%1). Check their ID before handing over.").arg(status);
    }
    showLine(_kycLine, warning);
}

namespace {

// Whether a reminder to bring the machine back is due: the service holds the rental as overdue, or
// its due date is today or past and its return has not been asked for yet.
bool reminderDue(const Json& rental)
{
    const auto status = rental.is_object() ? rental.find("status") : rental.end();
    const std::string code = status != rental.end() && status->is_string() ? status->get<std::string>() : "";
    if (code == "OVERDUE")
        return true;
    if (code == "RETURN_REQUESTED")
        return false;
    const std::string due = rentalDueDate(rental);
    return !due.empty() && due <= QDate::currentDate().toString(Qt::ISODate).toStdString();
}

} // namespace

void HandoffScreen::_showReminder(const ShopRecord& rental)
{
    // Beside the form: renting in a rental due or overdue offers the customer's WhatsApp reminder.
    if (_reminder && _reminderFor == rental.id())
        return;
    delete _reminder.data();
    _reminderFor = std::string(rental.id());
    if (_rentOut)
        return;
    const Json raw = rental.raw().value();
    if (!reminderDue(raw))
        return;
    ReminderRow* row = makeReminderRow(raw, &_scope.container(), _form, true);
    if (!row)
        return;
    _reminder = row;
    auto* formLayout = static_cast<QVBoxLayout*>(_form->layout());
    formLayout->insertWidget(formLayout->indexOf(_kycLine) + 1, row);
}

void HandoffScreen::_rentOutForm()
{
    _agreement->show();
    _deposit->show();
    _agreement->setChecked(_agreementAccepted);
    _deposit->setChecked(_depositReceived);
    _agreement->setEnabled(!_busy);
    _deposit->setEnabled(!_busy);
    _conditionField(rentOutCodes);
    _rentOutButton->show();
    _rentOutButton->setEnabled(!_busy);
    _rentOutButton->setText(_busy ? tr("Saving") : tr("Rent out"));
    _rentOutButton->setAccessibleName(_rentOutButton->text());
    _startButton->hide();
    _acceptButton->hide();
}

void HandoffScreen::_rentInForm(const ShopRecord& rental)
{
    _agreement->hide();
    _deposit->hide();
    _rentOutButton->hide();
    const bool accepting = handoffStatus(rental) == "RETURN_REQUESTED";
    QPushButton* shown = accepting ? _acceptButton : _startButton;
    QPushButton* hidden = accepting ? _startButton : _acceptButton;
    hidden->hide();
    if (accepting) {
        _conditionField(acceptCodes);
    } else {
        _conditionCaption->hide();
        _conditionBox->hide();
    }
    shown->show();
    shown->setEnabled(!_busy);
    shown->setText(_busy ? tr("Saving") : accepting ? tr("Accept the machine") : tr("Start rent in"));
    shown->setAccessibleName(shown->text());
}

void HandoffScreen::_conditionField(const std::vector<std::string>& codes)
{
    if (codes != _conditionCodes) {
        const QSignalBlocker blocker(_conditionBox);
        _conditionBox->clear();
        for (const std::string& code : codes)
            _conditionBox->addItem(_conditionLabel(code), toQString(code));
        _conditionCodes = codes;
    }
    // The condition when it is offered here, else the first code, without changing the condition.
    const auto chosen = std::find(codes.begin(), codes.end(), _condition);
    const int index = chosen == codes.end() ? 0 : static_cast<int>(chosen - codes.begin());
    if (_conditionBox->currentIndex() != index) {
        const QSignalBlocker blocker(_conditionBox);
        _conditionBox->setCurrentIndex(index);
    }
    _conditionCaption->show();
    _conditionBox->show();
    _conditionBox->setEnabled(!_busy);
}

void HandoffScreen::_submitRentOut()
{
    if (_busy || !_selectedId)
        return;
    if (!_agreementAccepted) {
        _error = tr("The customer must accept the agreement before renting out.");
        _render();
        return;
    }
    if (!_depositReceived) {
        _error = tr("Confirm the deposit before renting out.");
        _render();
        return;
    }
    Json body = Json::object();
    body["status"] = "ACTIVE";
    body["agreement_accepted"] = true;
    body["deposit_received"] = true;
    body["condition"] = _condition;
    _post(*_selectedId, std::move(body), tr("Rented out."), HandoffEvent::rentedOut);
}

} // namespace kelbrook
