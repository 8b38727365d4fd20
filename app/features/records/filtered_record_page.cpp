/*
 * Shows one list provider's records narrowed by a keep predicate: each time the watched list
 * changes, _render builds a narrowed copy and hands it to a RecordListPanel. The panel's retry
 * invalidates the full list at _path, not the narrowed copy.
 */
#include "features/records/filtered_record_page.h"

#include "core/records/shop_list.h"
#include "core/sync/list_providers.h"
#include "features/records/record_list_panel.h"

#include <QVBoxLayout>

namespace kelbrook {

namespace {

// The list's value with only the kept records, loading, refreshing and failing as the list does.
AsyncValue<ShopList> narrowed(const AsyncValue<ShopList>& value, const FilteredRecordPage::Keep& keep)
{
    // While the list shows its spinner the narrowed one does too, with no data or error.
    if (value.showsSpinner())
        return AsyncValue<ShopList>::loading();
    // Starts from the list's error, replaced by data when the list has a value.
    AsyncValue<ShopList> out = AsyncValue<ShopList>::error(value.error());
    if (const ShopList* list = value.valueOrNull()) {
        ShopList kept;
        // Keeps the list's cache flags on the narrowed copy.
        kept.fromCache = list->fromCache;
        kept.savedAtSeconds = list->savedAtSeconds;
        for (const ShopRecord& record : list->records)
            if (keep(record))
                kept.records.push_back(record);
        out = AsyncValue<ShopList>::data(std::move(kept));
    }
    // Refreshing is carried over onto the narrowed value.
    return value.isRefreshing() ? out.refreshing() : out;
}

} // namespace

FilteredRecordPage::FilteredRecordPage(ProviderContainer& container, std::string path, Keep keep, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _keep(std::move(keep)), _scope(container, [this] { _render(); })
{
    setObjectName(QStringLiteral("filtered_records"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 0);
    _list = new RecordListPanel([this] { _scope.container().invalidate(listProvider(_path)); }, this, this);
    layout->addWidget(_list);
    _scope.renderNow();
}

void FilteredRecordPage::_render() { _list->setList(narrowed(_scope.watch(listProvider(_path)), _keep), nullptr); }

} // namespace kelbrook
