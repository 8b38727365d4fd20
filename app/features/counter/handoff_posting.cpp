// Sending one transition of the picked rental, and what the page shows of its outcome.

#include "features/counter/handoff_screen.h"

#include "core/api/api_exception.h"
#include "core/panels/form_page.h"
#include "core/panels/service_call.h"
#include "core/records/rental_parties.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/text/qt_text.h"
#include "core/text/utf8_text.h"
#include "detail/handoff_parts.h"

#include <QApplication>
#include <QScrollArea>

namespace kelbrook {

using namespace handoff;

QCoro::Task<void> HandoffScreen::_post(std::string id, Json body, QString doneText, HandoffEvent event)
{
    const std::optional<ShopSession> session = _container.read(sessionProvider);
    if (!session) {
        _error = QString::fromStdString(ApiException::signInFirst().message());
        _render();
        co_return;
    }
    if (id.empty() || id == "." || id == "..") {
        // Such an id names a folder step even when encoded (URL parsers decode "%2E"): nothing is sent.
        _error = QString::fromUtf8(ApiException::unexpectedText);
        _render();
        co_return;
    }
    _busy = true;
    _error.reset();
    _done.reset();
    _receipt.reset();
    _afterReceiptShop = nullptr;
    _receiptNote.reset();
    const std::string rentalLine = _pickedLine();
    HandoffReceipt receipt;
    receipt.event = event;
    receipt.rental = _pickedRental();
    receipt.staffName = session->userName;
    if (body.contains("condition") && body["condition"].is_string())
        receipt.condition = body["condition"].get<std::string>();
    receipt.agreementAccepted = body.value("agreement_accepted", false);
    receipt.depositReceived = body.value("deposit_received", false);
    // The controls are disabled while busy: the page holds the focus meanwhile and gives it back after.
    QWidget* focus = QApplication::focusWidget();
    _lastAction = focus && isAncestorOf(focus) ? focus : nullptr;
    if (_lastAction)
        setFocus(Qt::OtherFocusReason);
    _render();

    QPointer<HandoffScreen> self(this);
    ProviderContainer& container = _container;
    const std::shared_ptr<ShopApi> api = container.read(shopApiProvider);
    const std::string path = std::string(rentalsPath) + "/" + encodePathSegment(id) + "/transition";
    auto sending = runServiceCall(api->post(*session, path, std::move(body)));
    CallOutcome<JsonObjectText> outcome = co_await sending;
    std::optional<QString> failure = std::move(outcome.failure);
    if (!self)
        co_return; // the page was closed meanwhile: nothing more is done with the outcome
    if (failure) {
        _error = std::move(failure);
    } else {
        container.invalidate(listProvider(rentalsPath));
        // Only the rentals are read again: the other figures (the dashboard's) stay as loaded.
        _lastDone = rentalLine.empty() ? doneText : tr("Last: %1 %2").arg(doneText, toQString(rentalLine));
        _done = std::move(doneText);
        _doneRental = rentalLine.empty() ? std::nullopt : std::optional<QString>(toQString(rentalLine));
        // The rental as the service now holds it, when the answer is one.
        if (outcome.value && outcome.value->member("number"))
            receipt.rental = outcome.value->value();
        receipt.at = QDateTime::currentDateTime();
        _receipt = std::move(receipt);
    }
    _busy = false;
    _revealOutcome = true;
    _render();
    if (_receipt)
        _loadReceiptShop(*session);
}

Json HandoffScreen::_pickedRental() const
{
    const ShopRecord* picked = _picked();
    return picked ? picked->raw().value() : Json::object();
}

std::string HandoffScreen::_pickedLine() const
{
    const ShopRecord* picked = _picked();
    return picked ? rentalParties(*picked).handoffLine() : std::string();
}

void HandoffScreen::_queueReveal()
{
    // Once laid out, the outcome of the last handoff is scrolled into view (again after the list
    // reloads and moves it), until another rental is picked.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QWidget* line = _done ? static_cast<QWidget*>(_doneRentalLine) : _errorLine;
            if (_revealOutcome && line->isVisible())
                _formSide->scrollArea()->ensureWidgetVisible(line, 0, 24);
        },
        Qt::QueuedConnection);
}

} // namespace kelbrook
