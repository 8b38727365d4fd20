/*
 * Computes the wait before each automatic re-run of a failed provider load and decides whether a
 * failure is worth re-running. It also wraps a failure in DependencyFailure so that dependent
 * providers see it. Both isRetryable and throwToDependent rethrow the stored exception_ptr and let
 * the catch clauses test its dynamic type. DependencyFailure's message is built from its cause's
 * what() when the cause is a std::exception.
 */
#include "core/state/retry_policy.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <typeinfo>
#include <variant>

namespace kelbrook {

std::chrono::milliseconds automaticRetryDelay(int retry)
{
    // Clamping keeps the shift between 0 and 9. For example, retry 3 gives 200 << 2 = 800 ms,
    // while retry 0 is treated as 1 and gives 200 ms.
    const int k = std::clamp(retry, 1, maxAutomaticRetries);
    const long long ms = 200LL << (k - 1);
    // At k = 10 the shift gives 102400, which the min caps to 6400.
    return std::chrono::milliseconds(std::min(ms, 6400LL));
}

bool isRetryable(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const DependencyFailure&) {
        return false;
    } catch (const PermanentFailure&) {
        return false;
    } catch (const std::logic_error&) {
        return false;
    } catch (const nlohmann::json::type_error&) {
        return false;
    } catch (const nlohmann::json::out_of_range&) {
        return false;
    } catch (const nlohmann::json::invalid_iterator&) {
        return false;
    } catch (const std::bad_cast&) {
        return false;
    } catch (const std::bad_typeid&) {
        return false;
    } catch (const std::bad_variant_access&) {
        return false;
    } catch (const std::bad_optional_access&) {
        return false;
    } catch (const std::bad_function_call&) {
        return false;
    } catch (const std::bad_weak_ptr&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (...) {
        return true;
    }
}

namespace {
// A null cause or a non-std exception yields the plain text with no detail appended.
std::string causeText(const std::exception_ptr& cause)
{
    try {
        if (cause)
            std::rethrow_exception(cause);
    } catch (const std::exception& e) {
        return std::string("a provider this one depends on failed: ") + e.what();
    } catch (...) {}
    return "a provider this one depends on failed";
}
} // namespace

DependencyFailure::DependencyFailure(std::exception_ptr cause)
    : std::runtime_error(causeText(cause)), _cause(std::move(cause))
{}

void throwToDependent(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DependencyFailure&) {
        // An already wrapped failure is passed on unchanged, so a chain of dependents never nests
        // wrappers.
        throw;
    } catch (...) {
        throw DependencyFailure(std::current_exception());
    }
}

} // namespace kelbrook
