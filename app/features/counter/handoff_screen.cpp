#include "features/counter/handoff_screen.h"

#include "core/panels/async_panel.h"
#include "core/panels/form_page.h"
#include "core/panels/text_label.h"
#include "core/sync/list_providers.h"
#include "detail/handoff_parts.h"
#include "features/counter/handoff_rentals.h"
#include "features/records/record_list_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>

#include <algorithm>

namespace kelbrook {

using namespace handoff;

namespace {

// From this width the form stands beside the list; below it, under the list.
constexpr int sideBySideWidth = 960;

} // namespace

HandoffScreen::HandoffScreen(ProviderContainer& container, bool rentOut, QWidget* parent)
    : QWidget(parent), _container(container), _rentOut(rentOut), _scope(container, [this] { _render(); })
{
    setAccessibleName(title(rentOut));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _makeLastDone();

    // The panel decides between the spinner, the error with "Retry", "Nothing here yet." and the
    // content; the content itself is kept by the screen and updated in place, so that the focus and
    // the form survive each render.
    auto* panel = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [this] { _container.invalidate(listProvider(rentalsPath)); },
        [this](const ShopList& list) {
            if (_qualifyingList && &list == _qualifyingList.get())
                return _qualifying->empty();
            return std::none_of(list.records.begin(), list.records.end(),
                                [this](const ShopRecord& r) { return _matches(r); });
        },
        [](const ShopList&) -> QWidget* { return nullptr; }, this);
    _panel = panel;
    outer->addWidget(panel);

    _content = new QWidget(this);
    _sides = new QBoxLayout(QBoxLayout::TopToBottom, _content);
    _sides->setContentsMargins(0, 0, 0, 0);
    _sides->setSpacing(0);
    _makeListSide(_content);
    _makeFormSide();
    _sides->addWidget(_listSide, 3);
    _sides->addWidget(_formSide, 2);
    outer->addWidget(_content, 1);
    outer->addStretch(0);

    // The list, then the form, in the Tab order.
    setTabOrder(_filterBox, _listView);
    QWidget* previous = _listView;
    for (QWidget* control : std::initializer_list<QWidget*>{_agreement, _deposit, _conditionBox, _rentOutButton,
                                                            _startButton, _acceptButton}) {
        setTabOrder(previous, control);
        previous = control;
    }
    _placeSides();
    _scope.renderNow();
}

void HandoffScreen::_makeLastDone()
{
    // What the last handoff did, and its receipt: outside the list's panel, so that both stay when
    // the handoff emptied the list.
    auto* bar = new QWidget(this);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(24, 8, 24, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    _lastDoneLine = lineLabel(QStringLiteral("handoff_last_done"), QStringLiteral("subtitle"), bar);
    _receiptButton = filledButton(QStringLiteral("handoff_receipt"), tr("Receipt"), bar);
    _receiptButton->hide();
    _receiptButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(_lastDoneLine, 1);
    row->addWidget(_receiptButton, 0, Qt::AlignVCenter);
    row->addStretch(0);
    column->addLayout(row);
    _receiptNoteLine = lineLabel(QStringLiteral("handoff_receipt_note"), QStringLiteral("subtitle"), bar);
    column->addWidget(_receiptNoteLine);
    layout()->addWidget(bar);

    _receiptMenu = new QMenu(this);
    _receiptMenu->setObjectName(QStringLiteral("handoff_receipt_menu"));
    QAction* print = _receiptMenu->addAction(tr("Print…"), this, [this] { _printReceipt(); });
    print->setObjectName(QStringLiteral("receipt_print"));
    QAction* save = _receiptMenu->addAction(tr("Save as PDF…"), this, [this] { _saveReceipt(); });
    save->setObjectName(QStringLiteral("receipt_pdf"));
    connect(_receiptButton, &QPushButton::clicked, this, [this] { _showReceiptMenu(); });
}

void HandoffScreen::_makeListSide(QWidget* parent)
{
    _listSide = new QWidget(parent);
    auto* column = new QVBoxLayout(_listSide);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(12);
    auto* note = new TextLabel(_rentOut ? tr("The shop keeps the deposit. This screen does not set a price.")
                                        : tr("Accept the machine back. Charges stay on the server."),
                               _listSide);
    note->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    note->setWordWrap(true);
    column->addWidget(note);
    _filterBox = new QLineEdit(_listSide);
    setControlKey(_filterBox, QStringLiteral("record_filter"), tr("Filter"));
    _filterBox->setPlaceholderText(tr("Filter, or scan a machine's code"));
    _filterBox->setClearButtonEnabled(true);
    _filterBox->installEventFilter(this);
    column->addWidget(_filterBox);
    auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        _filterBox->setFocus(Qt::ShortcutFocusReason);
        _filterBox->selectAll();
    });
    _scanLine = lineLabel(QStringLiteral("handoff_scan"), QStringLiteral("subtitle"), _listSide);
    column->addWidget(_scanLine);
    _noMatchLine = lineLabel(QStringLiteral("record_no_match"), QStringLiteral("subtitle"), _listSide);
    _noMatchLine->setAlignment(Qt::AlignCenter);
    column->addWidget(_noMatchLine);

    _listView = new RecordListView(std::make_shared<const std::vector<ShopRecord>>(), _listSide);
    _listView->setObjectName(QStringLiteral("handoff_rentals"));
    _listView->setAccessibleName(title(_rentOut));
    _listView->setKeyPrefix(QStringLiteral("handoff_"));
    _listView->setOpensDetails(false);
    _listView->setFindShortcutEnabled(false);
    _listView->setMinimumHeight(160);
    column->addWidget(_listView, 1);

    connect(_filterBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        _scanNote.reset();
        _listView->setFilterText(text);
    });
    connect(_filterBox, &QLineEdit::returnPressed, this, [this] {
        // A code typed (or a scanner's burst into the field) finds its machine's rentals.
        if (!_filterBox->text().trimmed().isEmpty())
            findMachine(_filterBox->text());
    });
    connect(_listView, &RecordListView::filtered, this, [this] { _render(); });
    connect(_listView, &RecordListView::recordChosen, this,
            [this](const ShopRecord& record) { _pick(std::string(record.id())); });
}

void HandoffScreen::_makeFormSide()
{
    _formSide = new FormPage({0, {24, 8, 24, 24}, 8, false}, _content);
    QWidget* column = _formSide->column();
    QVBoxLayout* layout = _formSide->columnLayout();

    // The form of the picked rental: every control is made once and shown as the form needs it.
    _form = new QWidget(column);
    auto* formLayout = new QVBoxLayout(_form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(8);
    // Which rental the form is for, so that it reads right when the picked card is scrolled away.
    _pickedRentalLine = lineLabel(QStringLiteral("handoff_picked"), QString(), _form);
    _dueLine = lineLabel(QStringLiteral("handoff_due"), QStringLiteral("subtitle"), _form);
    _kycLine = lineLabel(QStringLiteral("handoff_kyc"), QStringLiteral("error"), _form);
    formLayout->addWidget(_pickedRentalLine);
    formLayout->addWidget(_dueLine);
    formLayout->addWidget(_kycLine);
    _agreement = new QCheckBox(tr("Customer accepted the agreement"), _form);
    setControlKey(_agreement, QStringLiteral("agreement_accepted"), _agreement->text());
    _deposit = new QCheckBox(tr("Deposit received"), _form);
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
    layout->addWidget(_form);

    _errorLine = _formSide->makeErrorLine(QStringLiteral("handoff_error"), false, column);
    _doneLine = lineLabel(QStringLiteral("handoff_done"), QString(), column);
    _doneRentalLine = lineLabel(QStringLiteral("handoff_done_rental"), QStringLiteral("subtitle"), column);
    layout->addWidget(_errorLine);
    auto* doneBlock = new QVBoxLayout;
    doneBlock->setSpacing(2);
    doneBlock->addWidget(_doneLine);
    doneBlock->addWidget(_doneRentalLine);
    layout->addLayout(doneBlock);
    layout->addStretch(1);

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
        Json body = Json::object();
        body["status"] = "RETURNED";
        body["condition"] = _condition;
        _post(*_selectedId, std::move(body), tr("Machine accepted."), HandoffEvent::acceptedBack);
    });
}

QString HandoffScreen::title(bool rentOut) { return rentOut ? tr("Rent out") : tr("Rent in"); }

void HandoffScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeSides();
}

void HandoffScreen::_placeSides()
{
    const bool beside = width() >= sideBySideWidth;
    const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_sides->direction() != direction)
        _sides->setDirection(direction);
    // Beside the list the form has a column of its own; under it, the room it needs up to half.
    _formSide->setMaximumWidth(beside ? 480 : QWIDGETSIZE_MAX);
    _formSide->setMinimumWidth(beside ? 400 : 0);
    _sides->setStretch(0, beside ? 1 : 3);
    _sides->setStretch(1, beside ? 0 : 2);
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
    // own control went is no place to stay; the list is, as it keeps its current card itself.
    const bool fell = focus != before && focus != _listView;
    const bool usable =
        focus && focus != this && isAncestorOf(focus) && focus->isVisible() && focus->isEnabled() && !fell;
    if (usable)
        return;
    // The focused control went (hidden, disabled, or its rental left the list): the control that sent
    // the last request when it is still there, else the form's first control, else the list.
    QWidget* target = nullptr;
    if (_lastAction && _lastAction->isVisible() && _lastAction->isEnabled())
        target = _lastAction;
    for (QWidget* control : {static_cast<QWidget*>(_agreement), static_cast<QWidget*>(_conditionBox),
                             static_cast<QWidget*>(_startButton), static_cast<QWidget*>(_acceptButton)}) {
        if (!target && _form->isVisible() && control->isVisible() && control->isEnabled())
            target = control;
    }
    if (!target && _listView->isVisible() && _listView->shownCount() > 0)
        target = _listView;
    if (!target && _filterBox->isVisible())
        target = _filterBox;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void HandoffScreen::_update()
{
    const AsyncValue<ShopList> rentals = _scope.watch(listProvider(rentalsPath));
    auto* panel = static_cast<AsyncPanel<ShopList>*>(_panel);
    if (rentals.hasValue())
        _qualifyingOf(rentals.sharedValue());
    if (_pendingScan)
        _resolvePendingScan();
    panel->setValue(rentals);
    const bool showContent = panel->mode() == AsyncPanelBase::Mode::content;
    _content->setVisible(showContent);
    _receiptButton->setVisible(_receipt.has_value());
    // While the done line itself is shown, the line under the title bar would only repeat it.
    const bool doneShown = _done && panel->mode() == AsyncPanelBase::Mode::content;
    showLine(_lastDoneLine, doneShown ? std::nullopt : _lastDone);
    showLine(_receiptNoteLine, _receiptNote);
    if (!showContent) {
        _list = nullptr;
        return;
    }
    _showRecords(rentals.sharedValue());
    _pickPending();
    showLine(_scanLine, _scanNote);
    const bool noMatch = _listView->shownCount() == 0 && !_filterBox->text().trimmed().isEmpty();
    showLine(_noMatchLine, noMatch && !_scanNote ? std::optional<QString>(tr("No match.")) : std::nullopt);

    _showForm();
    _formSide->setError(_error);
    showLine(_doneLine, _done);
    showLine(_doneRentalLine, _done ? _doneRental : std::nullopt);
    // Under the list, the form's side takes room only when it has something to show.
    const bool formShown = !_form->isHidden() || _error || _done;
    _formSide->setVisible(formShown || width() >= sideBySideWidth);
    if (_revealOutcome)
        _queueReveal();
}

bool HandoffScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Esc in a filter that holds text clears it, before the page's own Esc; Down goes on to the cards.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched != _filterBox || !key)
        return QWidget::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_Down && press->modifiers() == Qt::NoModifier && event->type() == QEvent::KeyPress
        && _listView->shownCount() > 0) {
        _listView->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (_filterBox->text().isEmpty() || press->key() != Qt::Key_Escape || press->modifiers() != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    event->accept();
    if (event->type() == QEvent::KeyPress)
        _filterBox->clear();
    return true;
}

void HandoffScreen::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The page itself takes the focus when it is pushed; its list is where the work starts.
    if (_busy)
        return;
    if (_listView->isVisible() && _listView->shownCount() > 0)
        _listView->setFocus(event->reason());
}

} // namespace kelbrook
