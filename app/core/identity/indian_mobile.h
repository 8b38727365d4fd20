#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelbrook {

// Raised by indianMobile for a number that is refused; what() is the message shown to the user.
class MobileFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored form "+91" and ten digits of a mobile number as typed (spaces, dashes, brackets and a
// "91" country prefix allowed). Throws MobileFormatError when the number is refused.
std::string indianMobile(std::string_view typed);

// Nothing when indianMobile accepts the typed number, else the message it would fail with.
std::optional<std::string> indianMobileIssue(std::string_view typed);

} // namespace kelbrook
