#include "core/identity/indian_mobile.h"

#include <regex>

namespace kelbrook {

namespace {

constexpr const char* kRefused = "Mobile number must be an Indian mobile number.";

// Ten digits, the first 6 to 9. Compiled once, on first use (thread-safe static initialisation).
const std::regex& _localMobile()
{
    static const std::regex pattern("^[6-9]\\d{9}$", std::regex::ECMAScript);
    return pattern;
}

// The ten local digits of a typed number, or nothing when it is not an Indian mobile number.
std::optional<std::string> _localDigits(std::string_view typed)
{
    std::string digits;
    for (const char c : typed) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        // Long input cannot be a mobile number; stop collecting rather than grow without need.
        if (digits.size() > 13)
            return std::nullopt;
    }
    if (digits.size() == 12 && digits.compare(0, 2, "91") == 0)
        digits.erase(0, 2);
    if (!std::regex_match(digits, _localMobile()))
        return std::nullopt;
    return digits;
}

} // namespace

std::string indianMobile(std::string_view typed)
{
    const auto local = _localDigits(typed);
    if (!local)
        throw MobileFormatError(kRefused);
    return "+91" + *local;
}

std::optional<std::string> indianMobileIssue(std::string_view typed)
{
    if (_localDigits(typed))
        return std::nullopt;
    return std::string(kRefused);
}

} // namespace kelbrook
