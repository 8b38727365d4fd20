#pragma once

#include "core/state/watch_scope.h"

#include <QString>
#include <QWidget>

#include "core/records/shop_record.h"

#include <string>
#include <vector>

namespace kelbrook {

class PageFrame;
class RecordListPanel;

// The page of a destination that has no screen of its own: its title, and the service list of its
// path in a RecordListPanel ("Retry" invalidates the list; its first rows stand in for the spinner
// while a long list is read).
class RecordPage : public QWidget {
    Q_OBJECT

public:
    RecordPage(ProviderContainer& container, QString title, std::string path, QWidget* parent = nullptr);

    const std::string& path() const { return _path; }
    // Puts a row of the page's own controls above the list (taking ownership).
    void setTools(QWidget* tools);
    // The records the page's cards show now (all, or those its filter keeps); none while it shows
    // no list.
    std::vector<ShopRecord> shownRecords() const;

private:
    void _render();

    std::string _path;
    PageFrame* _frame;
    QWidget* _body;
    RecordListPanel* _list = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
