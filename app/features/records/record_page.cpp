#include "features/records/record_page.h"

#include "core/panels/page_frame.h"
#include "core/sync/list_providers.h"
#include "features/records/record_list_panel.h"

#include <QVBoxLayout>

namespace kelbrook {

RecordPage::RecordPage(ProviderContainer& container, QString title, std::string path, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _frame(new PageFrame(std::move(title), nullptr, this)),
      _scope(container, [this] { render(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    _list = new RecordListPanel([this] { _scope.container().invalidate(listProvider(_path)); }, this);
    _frame->setChild(_list);
    _scope.renderNow();
}

void RecordPage::render()
{
    _list->setList(_scope.watch(listProvider(_path)), _scope.watch(listFirstRowsProvider).of(_path));
}

} // namespace kelbrook
