/*
 * Runs the machine lookup page: a query form, a row of handoff actions and a results area, stacked
 * in one column. Enter, the Look up button or lookUp starts the _lookup coroutine. It checks the
 * query and the session, marks the page busy, asks "/equipment" for matches, stores the records
 * and calls _render. _render syncs the form with _busy and _error, and rebuilds the results only
 * when _resultsChanged is set. It then calls _showHandoffActions, which matches the current
 * result's machine against the watched "/rentals" list to pick the rental each handoff button
 * opens. The watch scope runs _render again when the rentals change or another result card becomes
 * current.
 */
#include "features/scan/scan_screen.h"

#include "core/api/api_exception.h"
#include "core/panels/control_key.h"
#include "core/panels/empty_state.h"
#include "core/panels/page_navigator.h"
#include "core/panels/service_call.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/text/qt_text.h"
#include "core/text/utf8_text.h"
#include "core/theme/app_theme.h"
#include "features/counter/handoff_rentals.h"
#include "features/counter/handoff_screen.h"
#include "features/records/record_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelbrook {

ScanScreen::ScanScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _scope(container, [this] { _render(); })
{
    setAccessibleName(title());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 0);
    outer->setSpacing(0);

    // The form: at most 720 wide, at the left of the page like the results under it.
    auto* form = new QWidget(this);
    form->setMaximumWidth(720);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* help = new TextLabel(tr("Type the code printed on the machine. A camera scan can be added later."), form);
    help->setObjectName(QStringLiteral("scan_help"));
    help->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    help->setWordWrap(true);
    auto* caption = new TextLabel(tr("Asset number or QR text"), form);
    caption->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    _query = new QLineEdit(form);
    setControlKey(_query, QStringLiteral("scan_query"), tr("Asset number or QR text"));
    _query->setPlaceholderText(tr("Asset number or QR text"));
    // No automatic capitals or predictions, so an on-screen keyboard enters the code exactly as
    // typed.
    _query->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    caption->setBuddy(_query);
    _errorLine = new TextLabel(form);
    _errorLine->setObjectName(QStringLiteral("scan_error"));
    _errorLine->setProperty(AppTheme::kKind, QStringLiteral("error"));
    _errorLine->setWordWrap(true);
    // Stays hidden until _render finds an error to show.
    _errorLine->hide();
    _button = new QPushButton(tr("Look up"), form);
    setControlKey(_button, QStringLiteral("scan_lookup"), _button->text());
    layout->addWidget(help);
    layout->addSpacing(8);
    layout->addWidget(caption);
    layout->addWidget(_query);
    layout->addWidget(_errorLine);
    layout->addSpacing(4);
    layout->addWidget(_button, 0, Qt::AlignLeft);
    outer->addWidget(form);
    outer->addSpacing(12);

    // The handoff of the current result's machine, when the rentals loaded hold one.
    _actions = new QWidget(this);
    _actions->setMaximumWidth(720);
    auto* actions = new QVBoxLayout(_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    _rentalsLine = new TextLabel(_actions);
    _rentalsLine->setObjectName(QStringLiteral("scan_rentals"));
    _rentalsLine->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    _rentalsLine->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _rentOutButton = new QPushButton(tr("Rent out"), _actions);
    setControlKey(_rentOutButton, QStringLiteral("scan_rent_out"), _rentOutButton->text());
    _takeBackButton = new QPushButton(tr("Take back"), _actions);
    setControlKey(_takeBackButton, QStringLiteral("scan_take_back"), _takeBackButton->text());
    buttons->addWidget(_rentOutButton);
    buttons->addWidget(_takeBackButton);
    buttons->addStretch(1);
    actions->addWidget(_rentalsLine);
    actions->addLayout(buttons);
    // Stays hidden until _showHandoffActions finds a rental for the current machine.
    _actions->hide();
    outer->addWidget(_actions);
    outer->addSpacing(12);
    connect(_rentOutButton, &QPushButton::clicked, this, [this] {
        // The flag matches the button, true for Rent out and false for Take back, as in
        // _showHandoffActions; a button is hidden when its id is empty, and the check also keeps
        // an empty id from reaching openHandoff.
        if (!_rentOutId.empty())
            openHandoff(_container, this, true, _rentOutId);
    });
    connect(_takeBackButton, &QPushButton::clicked, this, [this] {
        if (!_takeBackId.empty())
            openHandoff(_container, this, false, _takeBackId);
    });

    // The results fill the rest of the height.
    _resultsArea = new QVBoxLayout;
    _resultsArea->setContentsMargins(0, 0, 0, 0);
    _resultsArea->addStretch(1); // until the first lookup: the form stays at the top
    outer->addLayout(_resultsArea, 1);

    setTabOrder(_query, _button);
    setTabOrder(_button, _rentOutButton);
    setTabOrder(_rentOutButton, _takeBackButton);
    setFocusProxy(_query); // the page takes the focus when it is pushed: the query field gets it

    // Enter and the button both go through this guard, so a second lookup cannot start while one
    // is in flight.
    const auto lookup = [this] {
        if (!_busy)
            _lookup();
    };
    connect(_query, &QLineEdit::returnPressed, this, lookup);
    connect(_button, &QPushButton::clicked, this, lookup);
    _scope.renderNow();
}

QString ScanScreen::title() { return tr("Scan QR"); }

void ScanScreen::lookUp(const QString& code)
{
    if (_busy)
        return;
    // The text is set before _lookup runs, because _lookup reads its query from the field.
    _query->setText(code);
    _lookup();
}

void ScanScreen::_render()
{
    _query->setEnabled(!_busy);
    _button->setEnabled(!_busy);
    _button->setText(_busy ? tr("Looking up") : tr("Look up"));
    _button->setAccessibleName(_button->text());
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setAccessibleName(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    _showHandoffActions();
    // Renders caused by busy state, errors or rental changes leave the results and their current
    // card untouched; only a new successful lookup rebuilds them.
    if (!_resultsChanged)
        return;
    _resultsChanged = false;

    // When non-empty results replace non-empty ones, the existing list only swaps its records.
    // This keeps the widget and its place in the layout, and the handoff actions are then
    // recomputed for the new current card.
    if (_results && !_results->empty()) {
        if (auto* list = qobject_cast<RecordListView*>(_shownResults.data())) {
            list->setRecords(*_results);
            _showHandoffActions();
            return;
        }
    }
    // The area is emptied, including the stretch the constructor added. Old widgets are hidden at
    // once and deleted later, so a widget still handling an event is not destroyed under it.
    while (QLayoutItem* item = _resultsArea->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!_results)
        return;
    QWidget* shown = nullptr;
    if (_results->empty()) {
        shown = new EmptyState(tr("Nothing here yet."));
        _resultsArea->addWidget(shown, 0, Qt::AlignTop);
        // The stretch keeps the empty state at the top instead of centring it.
        _resultsArea->addStretch(1);
    } else {
        auto* list = new RecordListView(*_results);
        _resultsArea->addWidget(list, 1);
        // The first card is made current, so the handoff actions have a machine as soon as the
        // results appear.
        list->setCurrentIndex(list->model()->index(0, 0));
        // Moving the current card schedules a render, and that render recomputes which rentals the
        // buttons open.
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { _scope.scheduleRender(); });
        shown = list;
    }
    // Tab continues from the handoff buttons into the results.
    setTabOrder(_takeBackButton, shown);
    shown->show();
    _shownResults = shown;
    _showHandoffActions();
}

void ScanScreen::_showHandoffActions()
{
    auto* list = qobject_cast<RecordListView*>(_shownResults.data());
    // With no list shown, or no current card in it, the first result stands in.
    std::optional<std::string> current = list ? list->currentId() : std::nullopt;
    if (!current && _results && !_results->empty())
        current = std::string(_results->front().id()); // the first result until another card is current
    const ShopRecord* machine = nullptr;
    // If several results share the id, the last one found is used.
    if (current && _results)
        for (const ShopRecord& r : *_results)
            if (r.id() == *current)
                machine = &r;
    // Both ids are cleared first, so a machine without rentals leaves both buttons hidden.
    _rentOutId.clear();
    _takeBackId.clear();
    if (machine) {
        // The rentals as loaded (read again when they change); a machine's code names its rentals.
        const AsyncValue<ShopList> rentals = _scope.watch(listProvider("/rentals"));
        if (rentals.hasValue()) {
            const std::vector<ShopRecord> equipment{*machine};
            // The machine's code, else its QR text: either names it to the rentals.
            std::string code;
            // "code" wins; "qr_text" is used only when "code" is missing, is not a string or is
            // empty. A numeric code such as 1234 is not a string, so "qr_text" is used instead.
            for (const char* key : {"code", "qr_text"}) {
                const std::optional<Json> value = machine->raw().member(key);
                if (code.empty() && value && value->is_string())
                    code = value->get<std::string>();
            }
            // There is one pass per direction, and each pass takes only the first matching rental
            // id.
            for (const bool rentOut : {true, false}) {
                const std::vector<ShopRecord> listed = handoffRentals(rentals.value().records, rentOut);
                const MachineRentals found = rentalsOfMachine(listed, code, equipment);
                if (!found.rentalIds.empty())
                    (rentOut ? _rentOutId : _takeBackId) = found.rentalIds.front();
            }
        }
    }
    // Gives the rental's title as shown in the sentence, or an empty string when the rentals are
    // not loaded or do not hold the id.
    const auto numberOf = [this](const std::string& id) -> QString {
        const AsyncValue<ShopList> rentals = _scope.watch(listProvider("/rentals"));
        for (const ShopRecord& r : rentals.hasValue() ? rentals.value().records : std::vector<ShopRecord>{})
            if (r.id() == id)
                return toQString(r.title());
        return {};
    };
    QStringList said;
    // With both ids set, the line holds both sentences joined by one space.
    if (!_rentOutId.empty())
        said << tr("%1 is ready to rent out.").arg(numberOf(_rentOutId));
    if (!_takeBackId.empty())
        said << tr("%1 is out with the customer.").arg(numberOf(_takeBackId));
    _rentalsLine->setText(said.join(QLatin1Char(' ')));
    _rentalsLine->setAccessibleName(_rentalsLine->text());
    _rentOutButton->setVisible(!_rentOutId.empty());
    _takeBackButton->setVisible(!_takeBackId.empty());
    _actions->setVisible(!_rentOutId.empty() || !_takeBackId.empty());
}

QCoro::Task<void> ScanScreen::_lookup()
{
    // Surrounding spaces are dropped, so " A12 " is looked up as "A12", and a query of only spaces
    // is empty.
    const std::string query = trimText(_query->text().toStdString());
    if (query.empty()) {
        _error = tr("Enter the asset number or the QR text.");
        _render();
        co_return;
    }
    const std::optional<ShopSession> session = _container.read(sessionProvider);
    if (!session) {
        _error = QString::fromStdString(ApiException::signInFirst().message());
        _render();
        co_return;
    }
    // Read before the field is disabled, because disabling it takes the focus away.
    const bool hadFocus = _query->hasFocus();
    _busy = true;
    _error.reset();
    _render();

    // The call may outlive the page, so a guarded pointer shows afterwards whether the page still
    // exists.
    QPointer<ScanScreen> self(this);
    const std::shared_ptr<ShopApi> api = _container.read(shopApiProvider);
    // The query is encoded as a form component, so spaces and reserved characters cannot break the
    // query string.
    const std::string path = "/equipment?q=" + encodeFormComponent(query);
    auto looking = runServiceCall(api->getList(*session, path));
    CallOutcome<JsonObjectList> outcome = co_await looking;
    if (!self)
        co_return; // the page was closed meanwhile: nothing more is done with the outcome
    if (outcome.failure) {
        // A failure sets only the error; _results is not touched, so the earlier results stay on
        // screen.
        _error = std::move(outcome.failure);
    } else {
        _results = shopRecords(*outcome.value);
        _resultsChanged = true;
        _searched = true;
    }
    _busy = false;
    _render();
    // The field was disabled while busy, which took its focus away: the next code goes there too,
    // and replaces this one rather than joining it.
    if (hadFocus && isVisible())
        _query->setFocus(Qt::OtherFocusReason);
    // The text is selected even without the focus, so a code typed in later replaces it.
    _query->selectAll();
}

void openScan(ProviderContainer& container, QWidget* context, const QString& code)
{
    // The context may be the navigator itself, or any widget inside one.
    PageNavigator* navigator = qobject_cast<PageNavigator*>(context);
    if (!navigator)
        navigator = PageNavigator::of(context);
    if (!navigator)
        return;
    // A scan page already on top is reused rather than stacking a second one; lookUp ignores the
    // code while that page is busy.
    auto* scan = qobject_cast<ScanScreen*>(navigator->currentPage());
    if (!scan) {
        scan = new ScanScreen(container);
        navigator->push(scan, ScanScreen::title());
    }
    scan->lookUp(code);
}

} // namespace kelbrook
