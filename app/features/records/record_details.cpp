#include "features/records/record_details.h"

#include "core/panels/page_navigator.h"
#include "detail/record_details_sheet.h"

#include <QCoro/QCoroSignal>
#include <QWidget>

namespace kelbrook {

QCoro::Task<void> showRecordDetails(QWidget* context, ShopRecord record)
{
    if (!context)
        co_return;
    PageNavigator* navigator = PageNavigator::of(context);
    // The sheet reads the container of the window's screens, which the root gave the navigator.
    auto* sheet = RecordDetailsSheet::open(context->window(), record, navigator ? navigator->container() : nullptr);
    auto closing = qCoro(sheet, &RecordDetailsSheet::closed);
    co_await closing;
}

} // namespace kelbrook
