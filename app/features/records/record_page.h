#pragma once

#include "core/records/shop_list.h"
#include "core/state/watch_scope.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

namespace kelbrook {

template <class T>
class AsyncPanel;
class PageFrame;

// The page of a destination that has no screen of its own: its title, and the service list of its
// path through AsyncPanel (spinner, error with "Retry", "Nothing here yet."), shown as a
// RecordListView under the cached-list note when the list came from the saved copy. "Retry"
// invalidates the list; during a refresh the earlier list or error stays. The list takes the focus
// when it first appears, unless the focus is already somewhere on the page.
class RecordPage : public QWidget {
    Q_OBJECT

public:
    RecordPage(ProviderContainer& container, QString title, std::string path, QWidget* parent = nullptr);

    const std::string& path() const { return _path; }

private:
    void render();

    std::string _path;
    PageFrame* _frame;
    AsyncPanel<ShopList>* _panel = nullptr;
    WatchScope _scope;
};

// The content of a shown list: the cached-list note when the list came from the saved copy, then the
// cards filling the rest. Shared by every page that shows a service list.
QWidget* makeRecordListContent(std::shared_ptr<const ShopList> list);

// Puts the focus on the list inside content (when there is one) unless the focus is already somewhere
// inside page: a page's list takes the focus when it appears, never from a control the user is on.
void focusListWhenShown(QWidget* page, QWidget* content);

} // namespace kelbrook
