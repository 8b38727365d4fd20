/*
 * Builds what a record's details sheet adds below the record: a rental gets its reminder row, and
 * a customer or machine gets a RentalHistorySection. That section watches the rentals list through
 * a WatchScope, and each change runs _render. _render works out the history again only when the
 * list object changes, then feeds the value to an AsyncPanel whose empty check and content both
 * read that history.
 */
#include "detail/record_sheet_extras.h"

#include "core/panels/async_panel.h"
#include "core/panels/text_label.h"
#include "core/records/record_history.h"
#include "core/records/shop_list.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/records/reminder_row.h"
#include "features/records/rental_rows_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

constexpr const char* rentalsPath = "/rentals";

// Plain text, 16 px, medium weight.
QLabel* sectionHeading(const QString& title, QWidget* parent)
{
    auto* label = new TextLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

} // namespace

RentalHistorySection::RentalHistorySection(ProviderContainer& container, Json subject, QWidget* parent)
    : QWidget(parent), _subject(std::move(subject)), _scope(container, [this] { _render(); })
{
    setObjectName(QStringLiteral("record_history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionHeading(tr("Rentals"), this));
    // Retry invalidates the rentals list provider that _render watches.
    _panel = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [this] { _scope.container().invalidate(listProvider(rentalsPath)); },
        [this](const ShopList&) { return _history.empty(); },
        [this](const ShopList&) {
            auto* view = new RentalRowsView(QStringLiteral("history_"));
            view->setObjectName(QStringLiteral("history"));
            view->setAccessibleName(tr("Rentals"));
            view->setRentals(_history);
            return static_cast<QWidget*>(view);
        },
        this);
    column->addWidget(_panel);
    // Runs only once _panel exists, because _render writes to it.
    _scope.renderNow();
}

void RentalHistorySection::_render()
{
    AsyncValue<ShopList> rentals = _scope.watch(listProvider(rentalsPath));
    // The rentals are gone through once per list, not once for the panel's question and again for
    // its content.
    if (std::shared_ptr<const ShopList> list = rentals.sharedValue(); list && list != _historyOf) {
        _history = rentalHistory(_subject, list->records);
        _historyOf = std::move(list);
    }
    // Set after _history is updated, so the panel's empty check and its builder both see the
    // history of this list.
    _panel->setValue(std::move(rentals));
}

QWidget* recordSheetExtras(const ShopRecord& record, ProviderContainer* container, QWidget* parent)
{
    const Json raw = record.raw().value();
    switch (recordKind(raw)) {
    case RecordKind::rental:
        return makeReminderRow(raw, container, parent);
    case RecordKind::customer:
    case RecordKind::machine:
        // Without a container there are no rentals to read, so no section is made.
        return container ? new RentalHistorySection(*container, raw, parent) : nullptr;
    case RecordKind::other:
        break;
    }
    return nullptr;
}

} // namespace kelbrook
