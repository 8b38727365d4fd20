#include "features/counter/handoff_screen.h"

#include "core/api/api_exception.h"
#include "core/panels/async_panel.h"
#include "core/panels/card_button.h"
#include "core/panels/control_key.h"
#include "core/panels/form_page.h"
#include "core/panels/service_call.h"
#include "core/panels/text_label.h"
#include "core/panels/themed_check_box.h"
#include "core/records/rental_parties.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/text/utf8_text.h"
#include "core/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

namespace kelbrook {

namespace {

constexpr const char* rentalsPath = "/rentals";

const std::vector<std::string> rentOutCodes = {"NEW", "GOOD", "FAIR", "WORN"};
const std::vector<std::string> acceptCodes = {"NEW", "GOOD", "FAIR", "WORN", "DAMAGED"};

QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The rental's "status" in text form; empty when it has none.
std::string statusOf(const ShopRecord& rental)
{
    const std::optional<Json> status = rental.raw().member("status");
    if (!status || status->is_null())
        return {};
    return status->is_string() ? status->get<std::string>() : status->dump();
}

QLabel* lineLabel(const QString& key, const QString& kind, QWidget* parent)
{
    auto* label = new TextLabel(parent);
    label->setObjectName(key);
    if (!kind.isEmpty())
        label->setProperty(AppTheme::kKind, kind);
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showLine(QLabel* label, const std::optional<QString>& line)
{
    label->setText(line.value_or(QString()));
    label->setAccessibleName(line.value_or(QString()));
    label->setVisible(line.has_value());
}

QPushButton* filledButton(const QString& key, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    setControlKey(button, key, label);
    return button;
}

} // namespace

HandoffScreen::HandoffScreen(ProviderContainer& container, bool rentOut, QWidget* parent)
    : QWidget(parent), _container(container), _rentOut(rentOut), _scope(container, [this] { _render(); })
{
    setAccessibleName(title(rentOut));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _page = new FormPage({720, {24, 16, 24, 24}, 12, false}, this);
    outer->addWidget(_page);
    QWidget* column = _page->column();
    QVBoxLayout* layout = _page->columnLayout();

    // The panel decides between the spinner, the error with "Retry", "Nothing here yet." and the
    // content; the content itself is kept by the screen and updated in place, so that the focus and
    // the form survive each render.
    auto* panel = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [this] { _container.invalidate(listProvider(rentalsPath)); },
        [this](const ShopList& list) {
            return std::none_of(list.records.begin(), list.records.end(),
                                [this](const ShopRecord& r) { return _matches(r); });
        },
        [](const ShopList&) -> QWidget* { return nullptr; }, column);
    _panel = panel;
    layout->addWidget(panel);

    _content = new QWidget(column);
    _content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(12);
    auto* note = new TextLabel(rentOut ? tr("The shop keeps the deposit. This screen does not set a price.")
                                       : tr("Accept the machine back. Charges stay on the server."),
                               _content);
    note->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    note->setWordWrap(true);
    contentLayout->addWidget(note);
    _filterBox = new QLineEdit(_content);
    setControlKey(_filterBox, QStringLiteral("record_filter"), tr("Filter"));
    _filterBox->setPlaceholderText(tr("Filter by number, customer, mobile or machine"));
    _filterBox->setClearButtonEnabled(true);
    _filterBox->installEventFilter(this);
    connect(_filterBox, &QLineEdit::textChanged, this, [this] { _render(); });
    contentLayout->addWidget(_filterBox);
    auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        _filterBox->setFocus(Qt::ShortcutFocusReason);
        _filterBox->selectAll();
    });
    _noMatchLine = lineLabel(QStringLiteral("record_no_match"), QStringLiteral("subtitle"), _content);
    _noMatchLine->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(_noMatchLine);
    _cardsLayout = new QVBoxLayout;
    _cardsLayout->setSpacing(8);
    contentLayout->addLayout(_cardsLayout);

    // The form of the picked rental: every control is made once and shown as the form needs it.
    _form = new QWidget(_content);
    auto* formLayout = new QVBoxLayout(_form);
    formLayout->setContentsMargins(0, 8, 0, 0);
    formLayout->setSpacing(8);
    // Which rental the form is for, so that it reads right when the picked card is scrolled away.
    _pickedRentalLine = lineLabel(QStringLiteral("handoff_picked"), QString(), _form);
    formLayout->addWidget(_pickedRentalLine);
    _agreement = new ThemedCheckBox(tr("Customer accepted the agreement"), _form);
    setControlKey(_agreement, QStringLiteral("agreement_accepted"), _agreement->text());
    _deposit = new ThemedCheckBox(tr("Deposit received"), _form);
    setControlKey(_deposit, QStringLiteral("deposit_received"), _deposit->text());
    _conditionCaption = new TextLabel(tr("Condition"), _form);
    _conditionCaption->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    _conditionBox = new QComboBox(_form);
    setControlKey(_conditionBox, QStringLiteral("condition"), tr("Condition"));
    _conditionCaption->setBuddy(_conditionBox);
    _rentOutButton = filledButton(QStringLiteral("rent_out_submit"), tr("Rent out"), _form);
    _startButton = filledButton(QStringLiteral("rent_in_start"), tr("Start rent in"), _form);
    _acceptButton = filledButton(QStringLiteral("rent_in_submit"), tr("Accept the machine"), _form);
    formLayout->addWidget(_agreement, 0, Qt::AlignLeft);
    formLayout->addWidget(_deposit, 0, Qt::AlignLeft);
    formLayout->addWidget(_conditionCaption);
    formLayout->addWidget(_conditionBox);
    formLayout->addSpacing(4);
    for (QPushButton* button : {_rentOutButton, _startButton, _acceptButton})
        formLayout->addWidget(button, 0, Qt::AlignLeft);
    contentLayout->addWidget(_form);

    _errorLine = _page->makeErrorLine(QStringLiteral("handoff_error"), false, _content);
    _doneLine = lineLabel(QStringLiteral("handoff_done"), QString(), _content);
    _doneRentalLine = lineLabel(QStringLiteral("handoff_done_rental"), QStringLiteral("subtitle"), _content);
    contentLayout->addWidget(_errorLine);
    auto* doneBlock = new QVBoxLayout;
    doneBlock->setSpacing(2);
    doneBlock->addWidget(_doneLine);
    doneBlock->addWidget(_doneRentalLine);
    contentLayout->addLayout(doneBlock);
    layout->addWidget(_content);

    // The receipt of the last handoff; outside the list's content, so that it stays on offer when
    // the handoff emptied the list.
    _receiptButton = filledButton(QStringLiteral("handoff_receipt"), tr("Receipt"), column);
    _receiptButton->hide();
    _receiptMenu = new QMenu(this);
    _receiptMenu->setObjectName(QStringLiteral("handoff_receipt_menu"));
    QAction* print = _receiptMenu->addAction(tr("Print…"), this, [this] { _printReceipt(); });
    print->setObjectName(QStringLiteral("receipt_print"));
    QAction* save = _receiptMenu->addAction(tr("Save as PDF…"), this, [this] { _saveReceipt(); });
    save->setObjectName(QStringLiteral("receipt_pdf"));
    _receiptNoteLine = lineLabel(QStringLiteral("handoff_receipt_note"), QStringLiteral("subtitle"), column);
    layout->addWidget(_receiptButton, 0, Qt::AlignLeft);
    layout->addWidget(_receiptNoteLine);
    connect(_receiptButton, &QPushButton::clicked, this, [this] { _showReceiptMenu(); });

    connect(_agreement, &QCheckBox::toggled, this, [this](bool on) { _agreementAccepted = on; });
    connect(_deposit, &QCheckBox::toggled, this, [this](bool on) { _depositReceived = on; });
    connect(_conditionBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(_conditionCodes.size()))
            _condition = _conditionCodes[static_cast<std::size_t>(index)];
    });
    connect(_rentOutButton, &QPushButton::clicked, this, [this] { _submitRentOut(); });
    connect(_startButton, &QPushButton::clicked, this, [this] {
        if (_busy || !_selectedId)
            return;
        _post(*_selectedId, Json{{"status", "RETURN_REQUESTED"}}, tr("Return started."), HandoffEvent::returnStarted);
    });
    connect(_acceptButton, &QPushButton::clicked, this, [this] {
        if (_busy || !_selectedId)
            return;
        _post(*_selectedId, Json{{"status", "RETURNED"}, {"condition", _condition}}, tr("Machine accepted."),
              HandoffEvent::acceptedBack);
    });
    _scope.renderNow();
}

QString HandoffScreen::title(bool rentOut) { return rentOut ? tr("Rent out") : tr("Rent in"); }

bool HandoffScreen::_matches(const ShopRecord& rental) const
{
    const std::string status = statusOf(rental);
    if (_rentOut)
        return status == "READY_FOR_RENT";
    return status == "ACTIVE" || status == "EXTENSION_REQUESTED" || status == "OVERDUE" || status == "RETURN_REQUESTED";
}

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

void HandoffScreen::_render()
{
    QWidget* focus = QApplication::focusWidget();
    const bool focusWithin = focus && (focus == this || isAncestorOf(focus));
    _update();
    _keepFocus(focusWithin, focus);
}

void HandoffScreen::_keepFocus(bool focusWithin, QWidget* before)
{
    if (!focusWithin || _busy)
        return;
    QWidget* focus = QApplication::focusWidget();
    // A focus that merely fell to the next control of the chain (the filter, the receipt) while its
    // own control went is no place to stay; a card is, as the list puts the focus there on purpose.
    const bool isCard =
        std::any_of(_cards.begin(), _cards.end(), [focus](const QPointer<QWidget>& c) { return c == focus; });
    const bool fell = focus != before && !isCard;
    const bool usable =
        focus && focus != this && isAncestorOf(focus) && focus->isVisible() && focus->isEnabled() && !fell;
    if (usable)
        return;
    // The focused control went (hidden, disabled, or its rental left the list): the control that sent
    // the last request when it is still there, else the form's first control, else the picked card.
    QWidget* target = nullptr;
    if (_lastAction && _lastAction->isVisible() && _lastAction->isEnabled())
        target = _lastAction;
    for (QWidget* control : {static_cast<QWidget*>(_agreement), static_cast<QWidget*>(_conditionBox),
                             static_cast<QWidget*>(_startButton), static_cast<QWidget*>(_acceptButton)}) {
        if (!target && _form->isVisible() && control->isVisible() && control->isEnabled())
            target = control;
    }
    if (!target)
        target = _pickedCard(_qualifying);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void HandoffScreen::_update()
{
    const AsyncValue<ShopList> rentals = _scope.watch(listProvider(rentalsPath));
    auto* panel = static_cast<AsyncPanel<ShopList>*>(_panel);
    panel->setValue(rentals);
    const bool showContent = panel->mode() == AsyncPanelBase::Mode::content;
    _content->setVisible(showContent);
    _receiptButton->setVisible(_receipt.has_value());
    showLine(_receiptNoteLine, _receiptNote);
    if (!showContent) {
        _qualifying.clear();
        return;
    }
    // The rentals of this direction that hold the filter's text; the text is the field's, so it
    // outlives every reload of the list.
    const std::string filter = _filterBox->text().toStdString();
    std::vector<ShopRecord> qualifying;
    for (const ShopRecord& r : rentals.value().records)
        if (_matches(r) && recordMatchesText(r, filter))
            qualifying.push_back(r);
    showLine(_noMatchLine, qualifying.empty() ? std::optional<QString>(tr("No match.")) : std::nullopt);
    _showRecords(qualifying);
    _qualifying = std::move(qualifying);

    const ShopRecord* picked = nullptr;
    for (const ShopRecord& r : _qualifying)
        if (_selectedId && r.id() == *_selectedId)
            picked = &r;
    _form->setVisible(picked != nullptr);
    const std::string pickedLine = _pickedLine();
    showLine(_pickedRentalLine, pickedLine.empty() ? std::nullopt : std::optional<QString>(toQString(pickedLine)));
    if (picked && _rentOut)
        _rentOutForm();
    else if (picked)
        _rentInForm(*picked);
    _page->setError(_error);
    showLine(_doneLine, _done);
    showLine(_doneRentalLine, _done ? _doneRental : std::nullopt);
    if (_revealOutcome)
        _queueReveal();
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
                _page->scrollArea()->ensureWidgetVisible(line, 0, 24);
        },
        Qt::QueuedConnection);
}

void HandoffScreen::_showRecords(const std::vector<ShopRecord>& qualifying)
{
    std::vector<std::string> signature;
    std::vector<RentalParties> parties;
    for (const ShopRecord& r : qualifying) {
        parties.push_back(rentalParties(r));
        signature.emplace_back(r.id());
        signature.emplace_back(r.title());
        signature.emplace_back(r.subtitle());
        signature.push_back(parties.back().whoAndWhat());
        signature.push_back(parties.back().factsLine());
    }
    if (signature != _cardSignature) {
        // The list changed: new cards, with the focus kept on the same rental where it still is.
        std::optional<std::string> focusedId;
        for (std::size_t i = 0; i < _cards.size(); ++i)
            if (_cards[i] && _cards[i]->hasFocus())
                focusedId = _qualifying.at(i).id();
        const bool focusInside = focusedId.has_value();
        for (QPointer<QWidget>& card : _cards) {
            if (!card)
                continue;
            card->hide();
            _cardsLayout->removeWidget(card);
            card->deleteLater();
        }
        _cards.clear();
        QWidget* previous = _filterBox; // the filter, then the cards, then the form
        QWidget* toFocus = nullptr;
        for (std::size_t i = 0; i < qualifying.size(); ++i) {
            const ShopRecord& r = qualifying[i];
            auto* card = new CardButton(toQString(r.title()), _content);
            // The amounts labelled; the record's own subtitle when it has neither status nor amounts.
            const std::string facts = parties[i].factsLine();
            card->setSubtitle(toQString(facts.empty() ? std::string(r.subtitle()) : facts));
            card->setDetail(toQString(parties[i].whoAndWhat()));
            card->setPickable(true);
            card->setArrowsReported(true);
            card->setObjectName(QStringLiteral("handoff_") + toQString(r.id()));
            const std::string id(r.id());
            connect(card, &QAbstractButton::clicked, this, [this, id] { _pick(id); });
            const std::size_t index = _cards.size();
            connect(card, &CardButton::arrowPressed, this, [this, index](int step) { _moveFocus(index, step); });
            connect(card, &CardButton::focusEntered, this, [this, card] { _rove(card); });
            _cardsLayout->addWidget(card);
            card->show();
            if (previous)
                setTabOrder(previous, card);
            previous = card;
            if (focusedId && r.id() == *focusedId)
                toFocus = card;
            _cards.emplace_back(card);
        }
        // The form follows the list in the Tab order.
        for (QWidget* control : std::initializer_list<QWidget*>{_agreement, _deposit, _conditionBox, _rentOutButton,
                                                                _startButton, _acceptButton}) {
            if (previous)
                setTabOrder(previous, control);
            previous = control;
        }
        _cardSignature = std::move(signature);
        if (focusInside && !toFocus && !_cards.empty())
            toFocus = _cards.front();
        _rove(toFocus ? toFocus : _pickedCard(qualifying));
        // The first cards of a page just opened take the focus from the back control it fell to
        // while the list was loading.
        const bool firstCards = !_cardsShown && !_cards.empty() && isVisible();
        _cardsShown = _cardsShown || !_cards.empty();
        if (toFocus || hasFocus() || firstCards) {
            if (QWidget* target = toFocus ? toFocus : _firstCard())
                target->setFocus(Qt::OtherFocusReason);
        }
    }
    for (std::size_t i = 0; i < _cards.size(); ++i)
        if (auto* card = qobject_cast<QAbstractButton*>(_cards[i].data()))
            card->setChecked(_selectedId && qualifying[i].id() == *_selectedId);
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
    const bool accepting = statusOf(rental) == "RETURN_REQUESTED";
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

void HandoffScreen::_pick(const std::string& id)
{
    _selectedId = id;
    _error.reset();
    _done.reset();
    _doneRental.reset();
    _receipt.reset();
    _receiptNote.reset();
    _revealOutcome = false;
    _render();
    // Once laid out, the form of the picked rental is scrolled into view.
    QMetaObject::invokeMethod(
        this, [this] { _page->scrollArea()->ensureWidgetVisible(_form, 0, 24); }, Qt::QueuedConnection);
}

QWidget* HandoffScreen::_pickedCard(const std::vector<ShopRecord>& qualifying) const
{
    for (std::size_t i = 0; i < _cards.size() && i < qualifying.size(); ++i)
        if (_selectedId && qualifying[i].id() == *_selectedId)
            return _cards[i];
    return _firstCard();
}

void HandoffScreen::_rove(QWidget* card)
{
    // The list is one stop of the Tab key: the card last focused (or picked, or the first) takes it,
    // and Up and Down move within the list.
    for (const QPointer<QWidget>& c : _cards)
        if (c)
            c->setFocusPolicy(c == card ? Qt::StrongFocus : Qt::ClickFocus);
}

void HandoffScreen::_moveFocus(std::size_t from, int delta)
{
    const auto to = static_cast<std::ptrdiff_t>(from) + delta;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(_cards.size()))
        return;
    if (QWidget* card = _cards[static_cast<std::size_t>(to)]) {
        card->setFocus(Qt::TabFocusReason);
        _page->scrollArea()->ensureWidgetVisible(card, 0, 8);
    }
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

QCoro::Task<void> HandoffScreen::_loadReceiptShop(ShopSession session)
{
    QPointer<HandoffScreen> self(this);
    const std::shared_ptr<ShopApi> api = _container.read(shopApiProvider);
    auto loading = runServiceCall(api->getObject(std::move(session), "/shop"));
    CallOutcome<JsonObjectText> outcome = co_await loading;
    if (!self || !_receipt || !outcome.value)
        co_return; // without the shop's object the receipt goes without its name and address
    _receipt->shop = outcome.value->value();
}

Json HandoffScreen::_pickedRental() const
{
    for (const ShopRecord& r : _qualifying)
        if (_selectedId && r.id() == *_selectedId)
            return r.raw().value();
    return Json::object();
}

void HandoffScreen::_showReceiptMenu()
{
    if (!_receipt)
        return;
    _receiptMenu->popup(_receiptButton->mapToGlobal(QPoint(0, _receiptButton->height())));
}

void HandoffScreen::_saveReceipt()
{
    if (!_receipt)
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    auto* dialog = new QFileDialog(this, tr("Save the receipt"));
    dialog->setObjectName(QStringLiteral("receipt_save_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
#ifndef _WIN32
    // Qt's own dialog, as Export CSV gets it here; on Windows both get the system's own.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The paper is chosen with the file's type: A4 first, as before, then A5 and an 80 mm roll.
    const QStringList papers{tr("PDF files (*.pdf)"), tr("PDF files, A5 (*.pdf)"), tr("PDF files, 80 mm roll (*.pdf)")};
    dialog->setNameFilters(papers);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setDirectory(folder);
    dialog->selectFile(unusedReceiptName(QDir(folder), receiptFileName(*_receipt)));
    // The receipt as it was when the dialog opened, even if another handoff follows meanwhile.
    const HandoffReceipt receipt = *_receipt;
    connect(dialog, &QFileDialog::fileSelected, this, [this, receipt, dialog, papers](const QString& path) {
        const qsizetype picked = papers.indexOf(dialog->selectedNameFilter());
        const ReceiptPaper paper = picked == 1   ? ReceiptPaper::a5
                                   : picked == 2 ? ReceiptPaper::roll80
                                                 : ReceiptPaper::a4;
        const std::optional<QString> failure = saveReceiptPdf(receipt, path, paper);
        _receiptNote = failure ? *failure : tr("Receipt saved: %1").arg(QDir::toNativeSeparators(path));
        _render();
        QMetaObject::invokeMethod(
            this, [this] { _page->scrollArea()->ensureWidgetVisible(_receiptNoteLine, 0, 24); }, Qt::QueuedConnection);
    });
    dialog->open();
}

void HandoffScreen::_printReceipt()
{
    if (!_receipt)
        return;
    std::optional<QString> cannot = printReceiptWithDialog(*_receipt, this);
    if (!cannot)
        return;
    _receiptNote = std::move(cannot);
    _render();
}

std::string HandoffScreen::_pickedLine() const
{
    for (const ShopRecord& r : _qualifying)
        if (_selectedId && r.id() == *_selectedId)
            return rentalParties(r).handoffLine();
    return {};
}

QWidget* HandoffScreen::_firstCard() const
{
    for (const QPointer<QWidget>& card : _cards)
        if (card)
            return card;
    return nullptr;
}

bool HandoffScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Esc in a filter that holds text clears it, before the page's own Esc.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched != _filterBox || !key || _filterBox->text().isEmpty())
        return QWidget::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() != Qt::Key_Escape || press->modifiers() != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    event->accept();
    if (event->type() == QEvent::KeyPress)
        _filterBox->clear();
    return true;
}

void HandoffScreen::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The page itself takes the focus when it is pushed; its first card is where the work starts.
    if (_busy)
        return;
    if (QWidget* first = _firstCard())
        first->setFocus(event->reason());
}

} // namespace kelbrook
