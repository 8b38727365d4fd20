// Which failures the automatic retry runs again, and its waits.

#include "core/state/retry_policy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <any>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

namespace kelbrook {
namespace {

// A thrown type that does not derive from std::exception; the policy treats it as retryable.
struct NotAStdException {};

template <class F>
std::exception_ptr thrownBy(F f)
{
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(RetryPolicy, ProgrammingErrorsAreNotRetried)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool retried;
    };
    // number holds an integer, so get<std::string> throws a json type_error.
    const nlohmann::ordered_json number = 5;
    const Case cases[] = {
        {"logic_error", std::make_exception_ptr(std::logic_error("x")), false},
        {"invalid_argument", std::make_exception_ptr(std::invalid_argument("x")), false},
        {"out_of_range", std::make_exception_ptr(std::out_of_range("x")), false},
        {"domain_error", std::make_exception_ptr(std::domain_error("x")), false},
        {"length_error", std::make_exception_ptr(std::length_error("x")), false},
        {"future_error", std::make_exception_ptr(std::future_error(std::future_errc::no_state)), false},
        {"json type_error", thrownBy([&] { (void)number.get<std::string>(); }), false},
        {"json out_of_range", thrownBy([&] { (void)nlohmann::ordered_json::array().at(3); }), false},
        {"json invalid_iterator", thrownBy([] {
             nlohmann::ordered_json a = nlohmann::ordered_json::array(), b = nlohmann::ordered_json::array();
             // Erasing through an iterator that belongs to another array raises a json
             // invalid_iterator.
             a.erase(b.begin());
         }),
         false},
        {"bad_cast", std::make_exception_ptr(std::bad_cast()), false},
        {"bad_any_cast", thrownBy([] { (void)std::any_cast<int>(std::any(std::string("x"))); }), false},
        {"bad_variant_access", thrownBy([] { (void)std::get<int>(std::variant<int, double>(1.0)); }), false},
        {"bad_optional_access", thrownBy([] { (void)std::optional<int>().value(); }), false},
        {"bad_function_call", thrownBy([] { std::function<void()>()(); }), false},
        {"bad_weak_ptr", thrownBy([] { std::shared_ptr<int>(std::weak_ptr<int>()); }), false},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), false},
        {"DependencyFailure",
         std::make_exception_ptr(DependencyFailure(std::make_exception_ptr(std::runtime_error("x")))), false},
        {"runtime_error", std::make_exception_ptr(std::runtime_error("x")), true},
        {"system_error", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error))), true},
        {"json parse_error", thrownBy([] {
             auto j = nlohmann::ordered_json::parse("{");
             (void)j;
         }),
         true},
        {"plain exception", std::make_exception_ptr(std::exception()), true},
        {"not a std exception", std::make_exception_ptr(NotAStdException{}), true},
    };
    // The non-null check makes sure each case really threw before its retry verdict is compared.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.error) << c.name;
        EXPECT_EQ(isRetryable(c.error), c.retried) << c.name;
    }
}

TEST(RetryPolicy, WaitsDoubleFrom200msUpTo6400ms)
{
    // Ten waits doubling from 200 and holding at 6400, totalling 38200.
    const int expected[] = {200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400};
    long long total = 0;
    // k starts at 1, so automaticRetryDelay takes the retry number counted from one.
    for (int k = 1; k <= maxAutomaticRetries; ++k) {
        EXPECT_EQ(automaticRetryDelay(k).count(), expected[k - 1]) << k;
        total += automaticRetryDelay(k).count();
    }
    EXPECT_EQ(total, 38200);
}

TEST(RetryPolicy, DependencyFailureIsNotWrappedTwice)
{
    auto inner = std::make_exception_ptr(std::runtime_error("root"));
    auto once = thrownBy([&] { throwToDependent(inner); });
    // Wrapping an error that is already a DependencyFailure keeps the first cause, so cause() is
    // inner itself rather than once.
    auto twice = thrownBy([&] { throwToDependent(once); });
    try {
        std::rethrow_exception(twice);
    } catch (const DependencyFailure& f) {
        EXPECT_EQ(f.cause(), inner);
    }
}

} // namespace
} // namespace kelbrook
