#include "features/records/record_page.h"

#include "core/panels/async_panel.h"
#include "core/panels/cached_list_note.h"
#include "core/panels/page_frame.h"
#include "core/sync/list_providers.h"
#include "features/records/record_list_view.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace kelbrook {

QWidget* makeRecordListContent(std::shared_ptr<const ShopList> list)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (list->fromCache)
        column->addWidget(new CachedListNote(content));
    // The cards share the list's records with the state that holds them.
    std::shared_ptr<const std::vector<ShopRecord>> records(list, &list->records);
    column->addWidget(new RecordListView(std::move(records), content), 1);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return content;
}

void focusListWhenShown(QWidget* page, QWidget* content)
{
    QPointer<QWidget> guardedPage(page);
    QPointer<QWidget> guardedContent(content);
    // After the panel has put the content in place and shown it.
    QTimer::singleShot(0, page, [guardedPage, guardedContent] {
        if (!guardedPage || !guardedContent || !guardedContent->isVisible())
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus && guardedPage->isAncestorOf(focus))
            return;
        if (auto* list = guardedContent->findChild<RecordListView*>())
            list->setFocus(Qt::OtherFocusReason);
    });
}

RecordPage::RecordPage(ProviderContainer& container, QString title, std::string path, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _frame(new PageFrame(std::move(title), nullptr, this)),
      _scope(container, [this] { render(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    _scope.renderNow();
}

void RecordPage::render()
{
    AsyncValue<ShopList> value = _scope.watch(listProvider(_path));
    if (_panel) {
        _panel->setValue(std::move(value));
        return;
    }
    _panel = new AsyncPanel<ShopList>(
        std::move(value), [this] { _scope.container().invalidate(listProvider(_path)); },
        [](const ShopList& list) { return list.records.empty(); },
        [this](std::shared_ptr<const ShopList> list) {
            QWidget* content = makeRecordListContent(std::move(list));
            focusListWhenShown(this, content);
            return content;
        });
    _frame->setChild(_panel);
}

} // namespace kelbrook
