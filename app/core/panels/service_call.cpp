/*
 * Gives the line a screen shows for a failed service call. The void runServiceCall awaits its call
 * and passes any exception to serviceFailureText, which rethrows it to pick the text by its type.
 */
#include "core/panels/service_call.h"

#include "core/api/api_exception.h"
#include "core/state/retry_policy.h"

namespace kelbrook {

QString serviceFailureText(const std::exception_ptr& error)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ApiException& e) {
            return QString::fromStdString(e.message());
        } catch (const PermanentFailure& e) {
            return QString::fromStdString(e.shownText());
        } catch (...) {}
    }
    // Reached for a null pointer and for any exception of another type.
    return QString::fromUtf8(ApiException::unreachableText);
}

QCoro::Task<std::optional<QString>> runServiceCall(QCoro::Task<void> call)
{
    try {
        co_await call;
    } catch (...) {
        co_return serviceFailureText(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace kelbrook
