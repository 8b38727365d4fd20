#pragma once

#include "core/records/shop_list.h"
#include "core/state/async_value.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kelbrook {

template <class T>
class AsyncPanel;

// A service list on a page: through AsyncPanel (spinner, error with "Retry", "Nothing here yet."),
// shown as a RecordListView under the cached-list note when the list came from the saved copy.
// During a refresh the earlier list or error stays. The list takes the focus when it first
// appears, unless the focus is already somewhere on the page.
//
// While a long list is read, its first rows are shown under the spinner, which stays until the whole
// list is in; the same view then takes the whole list and keeps its place. A list that fails after its first rows were shown ends
// as its error, with no rows left.
class RecordListPanel : public QWidget {
    Q_OBJECT

public:
    // page: the page whose controls keep the focus.
    explicit RecordListPanel(QWidget* page, QWidget* parent = nullptr);

    // The list as its provider gives it, and the first rows of it that have been read (or null);
    // the first rows are shown only while the list shows its spinner.
    void setList(AsyncValue<ShopList> value, std::shared_ptr<const ShopList> firstRows);

    // Whether cards are shown: the whole list or its first rows.
    bool showsCards() const;

signals:
    // The error's "Retry" was pressed: the page invalidates the list.
    void retryRequested();

private:
    // Shows the first rows under the panel's spinner, or (null) no longer.
    void showFirstRows(std::shared_ptr<const ShopList> rows);
    QWidget* makeContent(std::shared_ptr<const ShopList> list);

    QWidget* _page;
    AsyncPanel<ShopList>* _panel;
    QPointer<QWidget> _firstRowsContent;
    std::shared_ptr<const ShopList> _firstRowsShown;
};

} // namespace kelbrook
