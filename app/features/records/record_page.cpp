/*
 * Builds a page that frames the record list of one path: a frame holds a body column, and the body
 * holds the list panel. The watch scope calls _render whenever a watched provider changes, and the
 * panel's Retry invalidates the path's list so that it renders again.
 */
#include "features/records/record_page.h"

#include "core/panels/page_frame.h"
#include "core/sync/list_providers.h"
#include "features/records/record_list_panel.h"
#include "features/records/record_list_view.h"

#include <QVBoxLayout>

namespace kelbrook {

RecordPage::RecordPage(ProviderContainer& container, QString title, std::string path, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _frame(new PageFrame(std::move(title), nullptr, this)),
      _body(new QWidget), _scope(container, [this] { _render(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _list = new RecordListPanel([this] { _scope.container().invalidate(listProvider(_path)); }, this, _body);
    column->addWidget(_list, 1);
    _frame->setChild(_body);
    // _render dereferences _list, so the first render waits until the panel exists.
    _scope.renderNow();
}

void RecordPage::setTools(QWidget* tools) { static_cast<QVBoxLayout*>(_body->layout())->insertWidget(0, tools); }

std::vector<ShopRecord> RecordPage::shownRecords() const
{
    const auto* view = _list->findChild<const RecordListView*>();
    // Records come only from a visible list view inside the panel; in every other case the result
    // is empty.
    return view && view->isVisible() ? view->shownRecords() : std::vector<ShopRecord>();
}

void RecordPage::_render()
{
    _list->setList(_scope.watch(listProvider(_path)), _scope.watch(listFirstRowsProvider).of(_path));
}

} // namespace kelbrook
