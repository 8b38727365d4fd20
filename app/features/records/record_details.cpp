#include "features/records/record_details.h"

#include "detail/record_details_sheet.h"

#include <QCoroSignal>
#include <QPointer>
#include <QWidget>

namespace kelbrook {

QCoro::Task<void> showRecordDetails(QWidget* context, ShopRecord record)
{
    if (!context)
        co_return;
    auto* sheet = new RecordDetailsSheet(context->window(), record);
    sheet->open();
    auto closing = qCoro(sheet, &RecordDetailsSheet::closed);
    co_await closing;
}

} // namespace kelbrook
