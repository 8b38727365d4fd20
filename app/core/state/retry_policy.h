#pragma once

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

namespace kelbrook {

// The automatic retry rule of asynchronous providers: a failed load is run again up to
// maxAutomaticRetries times; the k-th re-run (k from 1) waits 200 ms x 2^(k-1), at most 6,400 ms:
// 200, 400, 800, 1600, 3200, then 6400 ms for the sixth to the tenth (38.2 s in all).
inline constexpr int maxAutomaticRetries = 10;

// The wait before the given re-run (1-based); clamped to the rule's range.
std::chrono::milliseconds automaticRetryDelay(int retry);

// A failure that another try will not mend (the local store cannot be opened, for instance): an
// exception type also derives from this to say so. Its text is worded for the user and is shown as
// it is, in place of the general line about the shop.
class PermanentFailure {
public:
    virtual ~PermanentFailure() = default;
    virtual std::string shownText() const = 0;
};

// Whether a failure is worth another try. Programming errors are not: std::logic_error and its kin
// (invalid_argument, out_of_range, domain_error, length_error, future_error), the JSON library's type,
// range and iterator errors, std::bad_cast (and bad_any_cast), bad_typeid, bad_variant_access,
// bad_optional_access, bad_function_call, bad_weak_ptr, bad_alloc (and bad_array_new_length), and the
// container's own DependencyFailure, and every PermanentFailure. Everything else (ApiException, runtime errors, JSON parse errors,
// exceptions of any other type) is retried.
bool isRetryable(const std::exception_ptr& error);

// What a provider sees when it reads another provider whose build failed: the original failure is
// kept as the cause.
class DependencyFailure : public std::runtime_error {
public:
    explicit DependencyFailure(std::exception_ptr cause);
    const std::exception_ptr& cause() const noexcept { return _cause; }

private:
    std::exception_ptr _cause;
};

// Throws a failure on to a dependent provider: a DependencyFailure as it is, anything else wrapped.
[[noreturn]] void throwToDependent(const std::exception_ptr& error);

} // namespace kelbrook
