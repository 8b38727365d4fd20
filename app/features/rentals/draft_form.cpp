/*
 * Holds what the draft forms share. DraftForm watches the list providers of its paths; on each
 * render _pair turns their states into loading, error or ready, and showBody swaps in a spinner,
 * an error with Retry, an empty state, or the DraftFields that the subclass fills once. Saving
 * runs the subclass's save, which calls store: it marks the form busy, saves through the shop
 * store, invalidates the drafts list on success and pops the page if it is still on top.
 * DraftFields records its fields' Tab stops and chains them, ending on "Save draft".
 */
#include "features/rentals/draft_form.h"

#include "core/api/api_exception.h"
#include "core/panels/busy_spinner.h"
#include "core/panels/empty_state.h"
#include "core/panels/error_state.h"
#include "core/panels/page_navigator.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/state/retry_policy.h"
#include "core/sync/store_providers.h"
#include "core/text/qt_text.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace kelbrook {

namespace {

// Rethrows to pick the text by type: the service's message, a permanent failure's shown text, a
// standard exception's what(), else the fixed unreachable text.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return toQString(e.message());
    } catch (const PermanentFailure& e) {
        return toQString(e.shownText());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString::fromUtf8(ApiException::unreachableText);
    }
}

} // namespace

QString _isoDate(const QDateTime& time)
{
    // Converted to local time first, so the date is the one on the user's calendar, which can
    // differ from the UTC date.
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
            if (record.id() == *id)
                return record;
    }
    return records.front();
}

PairState _pair(const AsyncValue<ShopList>& first, const AsyncValue<ShopList>* second)
{
    // The first list, then the second (skipped when null), and the first one that is not settled
    // decides. A list with data that is not reloading is settled; an error without a spinner gives
    // error; anything else gives loading. For example, a loading first list gives loading even
    // when the second has failed.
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

namespace {

bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; }

// The controls of a field box that Tab stops at, in order: not the parts inside a control (a
// drop-down's list lives in a popup window of its own).
std::vector<QWidget*> tabStopsOf(QWidget* field)
{
    std::vector<QWidget*> stops;
    for (QWidget* w : field->findChildren<QWidget*>()) {
        // Skips controls that do not take Tab and those living in another window, such as a
        // drop-down's popup list.
        if (!takesTab(w) || w->window() != field->window())
            continue;
        bool inner = false;
        // Walks up to the field box: a control lying under another Tab-taking control belongs to
        // that control and is not a stop of its own.
        for (QWidget* up = w->parentWidget(); up && up != field && !inner; up = up->parentWidget())
            inner = takesTab(up);
        if (!inner)
            stops.push_back(w);
    }
    return stops;
}

} // namespace

DraftFields::DraftFields(std::function<void()> onSave, QWidget* parent)
    : FormPage({0, {16, 8, 16, 24}, 0, false}, parent), _fields(new QVBoxLayout)
{
    QVBoxLayout* layout = columnLayout();
    _fields->setContentsMargins(0, 0, 0, 0);
    _fields->setSpacing(12);
    layout->addLayout(_fields);

    QLabel* error = makeErrorLine(QStringLiteral("draft_error"));
    error->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(error);

    layout->addSpacing(16);
    _save = makePrimaryButton(QStringLiteral("draft_save"), tr("Save draft"), tr("Saving"));
    _save->setAutoDefault(false);
    // onSave may be empty, hence the check inside the lambda.
    connect(_save, &QPushButton::clicked, this, [onSave = std::move(onSave)] {
        if (onSave)
            onSave();
    });
    layout->addWidget(_save, 0, Qt::AlignLeft);
}

void DraftFields::addField(QWidget* field)
{
    _fields->addWidget(field);
    // Stops are recorded as each field is added, so their order follows the order of the fields.
    for (QWidget* w : tabStopsOf(field))
        _stops.push_back(w);
}

void DraftFields::showEvent(QShowEvent* event)
{
    orderTabs();
    FormPage::showEvent(event);
}

void DraftFields::orderTabs()
{
    // Made before any field, "Save draft" would come first; moving the box to its page also loses an
    // order set earlier, so this runs once the box is in place.
    QWidget* previous = nullptr;
    // Chains the stops pairwise (A to B, B to C), then the last one to "Save draft"; with no
    // stops, nothing changes.
    for (QWidget* w : _stops) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    if (previous)
        QWidget::setTabOrder(previous, _save);
}

DraftForm::DraftForm(ProviderContainer& container, const QString& note, std::vector<std::string> paths, QWidget* parent)
    : QWidget(parent), _paths(std::move(paths)), _layout(new QVBoxLayout(this)),
      _scope(container, [this] { _render(); })
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    auto* noteLine = new TextLabel(note, this);
    noteLine->setObjectName(QStringLiteral("draft_note"));
    noteLine->setWordWrap(true);
    noteLine->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    noteLine->setContentsMargins(16, 8, 16, 8);
    _layout->addWidget(noteLine);
}

void DraftForm::showBody(QWidget* body)
{
    // Showing the same body again does nothing, so repeated ready renders keep the fields and what
    // was typed.
    if (_body == body)
        return;
    if (_body) {
        _body->hide();
        _layout->removeWidget(_body);
        _body->deleteLater(); // may run from the Retry button's own click
    }
    _body = body;
    // A replaced fields box is deleted later, so the pointer is dropped and the next ready render
    // builds fresh fields.
    if (_fields && body != _fields)
        _fields = nullptr;
    _layout->addWidget(body, 1);
    body->show();
}

void DraftForm::_render()
{
    std::vector<AsyncValue<ShopList>> values;
    for (const std::string& path : _paths)
        values.push_back(_scope.watch(listProvider(path)));
    // The form needs at least one path; only the first two are judged.
    const PairState state = _pair(values[0], values.size() > 1 ? &values[1] : nullptr);
    auto retry = [this] {
        for (const std::string& path : _paths)
            _scope.container().invalidate(listProvider(path));
    };
    if (state.kind == PairState::Kind::loading) {
        // The spinner is already showing, so repeated loading renders leave it in place.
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
    // Values are read only in the ready state, where _pair has found that each judged list has
    // data.
    _lists.clear();
    for (const auto& value : values)
        _lists.push_back(value.value());
    if (cannotFill(_lists)) {
        // Right under the note, where the form would have been.
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("draft_empty"));
        auto* top = new QVBoxLayout(box);
        top->setContentsMargins(0, 0, 0, 0);
        top->addWidget(new EmptyState(emptyMessage(), box));
        top->addStretch(1);
        showBody(box);
        return;
    }
    // Fields are built once; later renders only refill the choices, the error and the busy state.
    const bool fresh = !_fields;
    if (fresh) {
        _fields = new DraftFields([this] { onSave(); });
        addFields(*_fields);
        showBody(_fields);
        _fields->orderTabs();
    }
    showChoices(_lists);
    _fields->setError(_error);
    _fields->setBusy(_busy);
    // A form opens with the focus in its first field, never on "Save draft".
    if (fresh && _fields->firstField())
        _fields->firstField()->setFocus(Qt::OtherFocusReason);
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
    // Without a session nothing changes: the form is not marked busy and the error line stays as
    // it is.
    if (!session)
        co_return;
    _busy = true;
    _error.reset();
    // Renders at once so that the button shows "Saving" before the await.
    _scope.renderNow();
    // self becomes null if the form is destroyed during the await; members are touched only after
    // that check.
    QPointer<DraftForm> self(this);
    std::shared_ptr<ShopStore> shopStore = container.read(shopStoreProvider);
    bool saved = false;
    std::optional<QString> refusal;
    try {
        auto saving = shopStore->saveDraft(session->companyId, std::move(kind), std::move(fields), std::move(title));
        co_await saving;
        saved = true;
    } catch (const DraftRejected& e) {
        refusal = toQString(e.message());
    } catch (const PermanentFailure& e) {
        refusal = toQString(e.shownText()); // the local store cannot be opened: say so on the form
    } catch (const std::exception& e) {
        qWarning("Saving a draft failed: %s", e.what());
    } catch (...) {
        qWarning("Saving a draft failed for an unknown reason");
    }
    // Invalidated before the self check, so the drafts list refreshes even if the form was closed
    // meanwhile.
    if (saved)
        container.invalidate(draftsProvider);
    if (!self)
        co_return;
    _busy = false;
    if (saved) {
        // Pops only when this form is the page on top, so a save that finishes after the user
        // moved on closes no other page.
        if (PageNavigator* navigator = PageNavigator::of(this); navigator && navigator->currentPage() == this)
            navigator->pop();
        co_return;
    }
    // Failures other than a refusal are only logged and leave _error cleared, as it was reset at
    // the start.
    if (refusal)
        _error = std::move(refusal);
    _scope.renderNow();
}

} // namespace kelbrook
