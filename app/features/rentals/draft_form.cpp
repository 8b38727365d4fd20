#include "features/rentals/draft_form.h"

#include "core/api/api_exception.h"
#include "core/panels/busy_spinner.h"
#include "core/panels/control_key.h"
#include "core/panels/empty_state.h"
#include "core/panels/error_state.h"
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace kelbrook {

namespace {

const std::vector<std::string> conditions{"NEW", "GOOD", "FAIR", "WORN", "DAMAGED"};
const std::vector<std::string> purposes{"ADVANCE", "DEPOSIT", "RENTAL", "BALANCE", "LATE_FEE", "DAMAGE", "REFUND"};
const std::vector<std::string> methods{"UPI", "CASH", "CARD"};

QString text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return text(e.message());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString::fromUtf8(ApiException::unreachableText);
    }
}

// A caption above a field, naming it for assistive tools too.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, box);
    caption->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    caption->setBuddy(field);
    column->addWidget(caption);
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QComboBox* menuBox(const QString& key, const QString& label)
{
    auto* box = new QComboBox;
    setControlKey(box, key, label);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

} // namespace

QString _isoDate(const QDateTime& time)
{
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

const ShopRecord& _picked(const std::optional<std::string>& id, const std::vector<ShopRecord>& records)
{
    if (id) {
        for (const ShopRecord& record : records)
            if (record.id == *id)
                return record;
    }
    return records.front();
}

PairState _pair(const AsyncValue<ShopList>& first, const AsyncValue<ShopList>* second)
{
    for (const AsyncValue<ShopList>* value : {&first, second}) {
        if (!value)
            continue;
        if (value->hasValue() && !value->isReloading())
            continue;
        if (value->hasError() && !value->showsSpinner())
            return {PairState::Kind::error, failureText(value->error())};
        return {PairState::Kind::loading, {}};
    }
    return {PairState::Kind::ready, {}};
}

RecordMenu::RecordMenu(const QString& key, const QString& label, std::function<void(std::string)> onChosen,
                       QWidget* parent)
    : QWidget(parent), _box(menuBox(key, label)), _onChosen(std::move(onChosen))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelled(label, _box, this));
    connect(_box, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(_offered.size()))
            return; // a choice of nothing
        if (_onChosen)
            _onChosen(_offered[static_cast<std::size_t>(index)].first);
    });
}

void RecordMenu::setRecords(const std::vector<ShopRecord>& records, std::string_view selectedId)
{
    std::vector<std::pair<std::string, std::string>> offered;
    offered.reserve(records.size());
    for (const ShopRecord& record : records)
        offered.emplace_back(std::string(record.id), std::string(record.title));
    if (offered != _offered) {
        _offered = std::move(offered);
        const QSignalBlocker quiet(_box);
        _box->clear();
        for (const auto& [id, title] : _offered)
            _box->addItem(text(title), text(id));
    }
    for (std::size_t i = 0; i < _offered.size(); ++i) {
        if (_offered[i].first == selectedId) {
            const QSignalBlocker quiet(_box);
            _box->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
}

TextMenu::TextMenu(const QString& key, const QString& label, const std::vector<std::string>& options,
                   std::function<void(std::string)> onChosen, QWidget* parent)
    : QWidget(parent), _box(menuBox(key, label))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(labelled(label, _box, this));
    for (const std::string& option : options)
        _box->addItem(text(option), text(option));
    connect(_box, &QComboBox::activated, this, [this, chosen = std::move(onChosen)](int index) {
        if (index < 0 || !chosen)
            return;
        chosen(_box->itemData(index).toString().toStdString());
    });
}

void TextMenu::setSelected(const std::string& option)
{
    const QSignalBlocker quiet(_box);
    _box->setCurrentIndex(_box->findData(text(option)));
}

QWidget* labelledTextField(const QString& key, const QString& label, QLineEdit* field, QWidget* parent)
{
    setControlKey(field, key, label);
    return labelled(label, field, parent);
}

DraftFields::DraftFields(std::function<void()> onSave, QWidget* parent)
    : QWidget(parent), _error(new QLabel), _save(new QPushButton(tr("Save draft")))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 24);
    layout->setSpacing(0);
    _fields = new QVBoxLayout;
    _fields->setContentsMargins(0, 0, 0, 0);
    _fields->setSpacing(12);
    layout->addLayout(_fields);

    _error->setParent(column);
    setControlKey(_error, QStringLiteral("draft_error"));
    _error->setProperty(AppTheme::kKind, QStringLiteral("error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setContentsMargins(0, 12, 0, 0);
    _error->hide();
    layout->addWidget(_error);

    layout->addSpacing(16);
    _save->setParent(column);
    setControlKey(_save, QStringLiteral("draft_save"), tr("Save draft"));
    _save->setAutoDefault(false);
    connect(_save, &QPushButton::clicked, this, [onSave = std::move(onSave)] {
        if (onSave)
            onSave();
    });
    layout->addWidget(_save, 0, Qt::AlignLeft);
    layout->addStretch(1);
    scroll->setWidget(column);
}

void DraftFields::addField(QWidget* field)
{
    _fields->addWidget(field);
    if (!_first) {
        // The control inside the labelled box, not the box.
        for (QWidget* w : field->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus) {
                _first = w;
                break;
            }
    }
}

void DraftFields::setError(const std::optional<QString>& error)
{
    _error->setVisible(error.has_value());
    _error->setText(error.value_or(QString()));
    _error->setAccessibleName(error.value_or(QString()));
}

void DraftFields::setBusy(bool busy)
{
    _save->setText(busy ? tr("Saving") : tr("Save draft"));
    _save->setEnabled(!busy);
}

DraftForm::DraftForm(ProviderContainer& container, const QString& note, std::vector<std::string> paths, QWidget* parent)
    : QWidget(parent), _paths(std::move(paths)), _layout(new QVBoxLayout(this)), _scope(container, [this] { render(); })
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    auto* noteLine = new QLabel(note, this);
    noteLine->setObjectName(QStringLiteral("draft_note"));
    noteLine->setWordWrap(true);
    noteLine->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    noteLine->setContentsMargins(16, 8, 16, 8);
    _layout->addWidget(noteLine);
}

void DraftForm::showBody(QWidget* body)
{
    if (_body == body)
        return;
    if (_body) {
        _body->hide();
        _layout->removeWidget(_body);
        _body->deleteLater(); // may run from the Retry button's own click
    }
    _body = body;
    if (_fields && body != _fields)
        _fields = nullptr;
    _layout->addWidget(body, 1);
    body->show();
}

void DraftForm::render()
{
    std::vector<AsyncValue<ShopList>> values;
    for (const std::string& path : _paths)
        values.push_back(_scope.watch(listProvider(path)));
    const PairState state = _pair(values[0], values.size() > 1 ? &values[1] : nullptr);
    auto retry = [this] {
        for (const std::string& path : _paths)
            _scope.container().invalidate(listProvider(path));
    };
    if (state.kind == PairState::Kind::loading) {
        if (_body && _body->objectName() == QStringLiteral("draft_loading"))
            return;
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("draft_loading"));
        auto* centre = new QVBoxLayout(box);
        centre->addStretch(1);
        centre->addWidget(new BusySpinner(box), 0, Qt::AlignCenter);
        centre->addStretch(1);
        showBody(box);
        return;
    }
    if (state.kind == PairState::Kind::error) {
        auto* error = new ErrorState(state.message, retry);
        auto* box = new QWidget;
        auto* centre = new QVBoxLayout(box);
        centre->addStretch(1);
        error->setParent(box);
        centre->addWidget(error);
        centre->addStretch(1);
        showBody(box);
        return;
    }
    _lists.clear();
    for (const auto& value : values)
        _lists.push_back(value.value());
    if (cannotFill(_lists)) {
        auto* empty = new EmptyState(emptyMessage());
        showBody(empty);
        return;
    }
    const bool fresh = !_fields;
    if (fresh) {
        _fields = new DraftFields([this] { onSave(); });
        addFields(*_fields);
        showBody(_fields);
    }
    showChoices(_lists);
    _fields->setError(_error);
    _fields->setBusy(_busy);
    if (fresh) {
        QWidget* focus = QApplication::focusWidget();
        if (_fields->firstField() && (!focus || !isAncestorOf(focus)))
            _fields->firstField()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> DraftForm::onSave()
{
    auto saving = save();
    co_await saving;
}

QCoro::Task<void> DraftForm::store(std::string kind, Json fields, std::string title)
{
    ProviderContainer& container = _scope.container();
    const std::optional<ShopSession> session = container.read(sessionProvider);
    if (!session)
        co_return;
    _busy = true;
    _error.reset();
    _scope.renderNow();
    QPointer<DraftForm> self(this);
    std::shared_ptr<ShopStore> shopStore = container.read(shopStoreProvider);
    bool saved = false;
    std::optional<QString> refusal;
    try {
        auto saving = shopStore->saveDraft(session->companyId, std::move(kind), std::move(fields), std::move(title));
        co_await saving;
        saved = true;
    } catch (const DraftRejected& e) {
        refusal = text(e.message());
    } catch (const std::exception& e) {
        qWarning("Saving a draft failed: %s", e.what());
    } catch (...) {
        qWarning("Saving a draft failed for an unknown reason");
    }
    if (saved)
        container.invalidate(draftsProvider);
    if (!self)
        co_return;
    _busy = false;
    if (saved) {
        if (PageNavigator* navigator = PageNavigator::of(this); navigator && navigator->currentPage() == this)
            navigator->pop();
        co_return;
    }
    if (refusal)
        _error = std::move(refusal);
    _scope.renderNow();
}

// Rental.

DraftRentalScreen::DraftRentalScreen(ProviderContainer& container, QWidget* parent)
    : DraftForm(container,
                tr("Unsynced. This is not an active rental until the shop accepts it. The shop decides the amount."),
                {"/customers", "/equipment"}, parent)
{
    const QDateTime now = QDateTime::currentDateTime();
    _startsText = _isoDate(now);
    _endsText = _isoDate(now.addSecs(24 * 60 * 60));
    start();
}

QString DraftRentalScreen::emptyMessage() const { return tr("Save a customer and a machine while online first."); }

bool DraftRentalScreen::cannotFill(const std::vector<ShopList>& lists) const
{
    return lists[0].records.empty() || lists[1].records.empty();
}

void DraftRentalScreen::addFields(DraftFields& fields)
{
    _customer = new RecordMenu(QStringLiteral("draft_customer"), tr("Customer"), [this](std::string id) {
        _customerId = std::move(id);
        refresh();
    });
    _equipment = new RecordMenu(QStringLiteral("draft_equipment"), tr("Equipment"), [this](std::string id) {
        _equipmentId = std::move(id);
        refresh();
    });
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
    _customer->setRecords(lists[0].records, _picked(_customerId, lists[0].records).id);
    _equipment->setRecords(lists[1].records, _picked(_equipmentId, lists[1].records).id);
}

QCoro::Task<void> DraftRentalScreen::save()
{
    if (lists().size() < 2 || cannotFill(lists()))
        co_return;
    const ShopRecord customer = _picked(_customerId, lists()[0].records);
    const ShopRecord machine = _picked(_equipmentId, lists()[1].records);
    Json fields = Json::object();
    fields["customer_id"] = customer.id;
    fields["equipment_id"] = machine.id;
    fields["starts_at"] = _startsText.toStdString();
    fields["ends_at"] = _endsText.toStdString();
    auto storing = store("rental", std::move(fields), std::string(customer.title) + " · " + std::string(machine.title));
    co_await storing;
}

// Return.

DraftReturnScreen::DraftReturnScreen(ProviderContainer& container, QWidget* parent)
    : DraftForm(container, tr("Unsynced. The machine is not back until the shop accepts it."), {"/rentals"}, parent)
{
    start();
}

QString DraftReturnScreen::emptyMessage() const { return tr("Save a rental while online first."); }

bool DraftReturnScreen::cannotFill(const std::vector<ShopList>& lists) const { return lists[0].records.empty(); }

void DraftReturnScreen::addFields(DraftFields& fields)
{
    _rental = new RecordMenu(QStringLiteral("draft_rental_id"), tr("Rental"), [this](std::string id) {
        _rentalId = std::move(id);
        refresh();
    });
    _conditionMenu =
        new TextMenu(QStringLiteral("draft_condition"), tr("Condition"), conditions, [this](std::string c) {
            _condition = std::move(c);
            refresh();
        });
    fields.addField(_rental);
    fields.addField(_conditionMenu);
}

void DraftReturnScreen::showChoices(const std::vector<ShopList>& lists)
{
    _rental->setRecords(lists[0].records, _picked(_rentalId, lists[0].records).id);
    _conditionMenu->setSelected(_condition);
}

QCoro::Task<void> DraftReturnScreen::save()
{
    if (lists().empty() || cannotFill(lists()))
        co_return;
    const ShopRecord rental = _picked(_rentalId, lists()[0].records);
    Json fields = Json::object();
    fields["rental_id"] = rental.id;
    fields["condition"] = _condition;
    auto storing = store("return", std::move(fields), "Return · " + std::string(rental.title));
    co_await storing;
}

// Payment.

DraftPaymentScreen::DraftPaymentScreen(ProviderContainer& container, QWidget* parent)
    : DraftForm(container, tr("Unsynced. The shop decides the amount."), {"/rentals"}, parent)
{
    start();
}

QString DraftPaymentScreen::emptyMessage() const { return tr("Save a rental while online first."); }

bool DraftPaymentScreen::cannotFill(const std::vector<ShopList>& lists) const { return lists[0].records.empty(); }

void DraftPaymentScreen::addFields(DraftFields& fields)
{
    _rental = new RecordMenu(QStringLiteral("draft_rental_id"), tr("Rental"), [this](std::string id) {
        _rentalId = std::move(id);
        refresh();
    });
    _purposeMenu = new TextMenu(QStringLiteral("draft_purpose"), tr("Purpose"), purposes, [this](std::string p) {
        _purpose = std::move(p);
        refresh();
    });
    _methodMenu = new TextMenu(QStringLiteral("draft_method"), tr("Method"), methods, [this](std::string m) {
        _method = std::move(m);
        refresh();
    });
    fields.addField(_rental);
    fields.addField(_purposeMenu);
    fields.addField(_methodMenu);
}

void DraftPaymentScreen::showChoices(const std::vector<ShopList>& lists)
{
    _rental->setRecords(lists[0].records, _picked(_rentalId, lists[0].records).id);
    _purposeMenu->setSelected(_purpose);
    _methodMenu->setSelected(_method);
}

QCoro::Task<void> DraftPaymentScreen::save()
{
    if (lists().empty() || cannotFill(lists()))
        co_return;
    const ShopRecord rental = _picked(_rentalId, lists()[0].records);
    Json fields = Json::object();
    fields["rental_id"] = rental.id;
    fields["purpose"] = _purpose;
    fields["method"] = _method;
    auto storing = store("payment", std::move(fields), "Payment · " + _purpose);
    co_await storing;
}

} // namespace kelbrook
