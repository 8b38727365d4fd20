#pragma once

#include "core/records/shop_record.h"
#include "core/state/watch_scope.h"

#include <QWidget>

#include <functional>
#include <string>

namespace kelbrook {

class RecordListPanel;

// A pushed page of the records of a service list that keep to a rule (the rentals now overdue, the
// payments of the day): the list at path through a RecordListPanel, narrowed to the records that
// keep is true for, in the list's order. "Nothing here yet." when none is; the cached-list note, the
// spinner and the error with "Retry" as the list itself has them.
class FilteredRecordPage : public QWidget {
    Q_OBJECT

public:
    using Keep = std::function<bool(const ShopRecord&)>;

    FilteredRecordPage(ProviderContainer& container, std::string path, Keep keep, QWidget* parent = nullptr);

    const std::string& path() const { return _path; }

private:
    void _render();

    std::string _path;
    Keep _keep;
    RecordListPanel* _list;
    WatchScope _scope;
};

} // namespace kelbrook
