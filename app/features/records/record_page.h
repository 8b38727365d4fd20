#pragma once

#include "core/records/shop_list.h"
#include "core/state/watch_scope.h"

#include <QPointer>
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
//
// While a long list is read, its first rows (listFirstRowsProvider) are shown in place of the
// spinner; the same view then takes the whole list and keeps its place. A list that fails after its
// first rows were shown ends as its error, with no rows left on the page.
class RecordPage : public QWidget {
    Q_OBJECT

public:
    RecordPage(ProviderContainer& container, QString title, std::string path, QWidget* parent = nullptr);

    const std::string& path() const { return _path; }

private:
    void render();
    // Shows the first rows of the list being read in place of the panel's spinner, or (null) the
    // panel again.
    void showFirstRows(std::shared_ptr<const ShopList> rows);
    QWidget* makeContent(std::shared_ptr<const ShopList> list);

    std::string _path;
    PageFrame* _frame;
    QWidget* _body = nullptr; // holds the panel, and the first rows while they are shown
    AsyncPanel<ShopList>* _panel = nullptr;
    QPointer<QWidget> _firstRowsContent;
    std::shared_ptr<const ShopList> _firstRowsShown;
    WatchScope _scope;
};

// The content of a shown list: the cached-list note when the list came from the saved copy, then the
// cards filling the rest. Shared by every page that shows a service list. Given the content it
// replaces (the same list loaded again), the filter typed there is typed here too.
QWidget* makeRecordListContent(std::shared_ptr<const ShopList> list, const QWidget* replaced = nullptr);

// Puts the focus on the list inside content (when there is one) unless the focus is already somewhere
// inside page: a page's list takes the focus when it appears, never from a control the user is on.
void focusListWhenShown(QWidget* page, QWidget* content);

} // namespace kelbrook
