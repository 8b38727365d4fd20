#include "features/records/record_details.h"

#include "core/panels/page_navigator.h"
#include "detail/record_details_sheet.h"

#include <QPointer>
#include <QWidget>
#include <coroutine>

namespace kelbrook {

namespace {

// Resumes the waiting coroutine when the sheet closes, also when it goes with its window.
struct SheetClosed {
    RecordDetailsSheet* sheet;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        sheet->setOnClosed([waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> showRecordDetails(QWidget* context, ShopRecord record)
{
    if (!context)
        co_return;
    PageNavigator* navigator = PageNavigator::of(context);
    auto* sheet = new RecordDetailsSheet(context->window(), record, navigator ? navigator->container() : nullptr);
    sheet->open();
    co_await SheetClosed{sheet};
}

} // namespace kelbrook
