#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace kelbrook {

// The line a screen shows for a failed service call: the ApiException's message as the service
// layer worded it, a PermanentFailure's own text (the local store that cannot be opened), and "The
// shop could not be reached." for any other failure (or none).
QString serviceFailureText(const std::exception_ptr& error);

// What a service call gave: its value, or the line to show for its failure.
template <class T>
struct CallOutcome {
    std::optional<T> value;
    std::optional<QString> failure;
};

// Awaits the call and turns its failure into the screen's message line; nothing is thrown. The
// caller checks that its screen still exists before using the outcome.
//     auto outcome = co_await runServiceCall(api->post(session, path, body));
//     if (!self) co_return;
//     _error = outcome.failure;
template <class T>
QCoro::Task<CallOutcome<T>> runServiceCall(QCoro::Task<T> call)
{
    CallOutcome<T> outcome;
    try {
        outcome.value = co_await call;
    } catch (...) {
        outcome.failure = serviceFailureText(std::current_exception());
    }
    co_return outcome;
}

// The same for a call without a value: the line to show, or none when it succeeded.
QCoro::Task<std::optional<QString>> runServiceCall(QCoro::Task<void> call);

} // namespace kelbrook
