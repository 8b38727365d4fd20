#pragma once

#include <exception>
#include <string>

namespace kelbrook {

// The one failure of the service client: an HTTP status (0 when the shop was out of reach) and a
// sentence that is shown to the user unchanged.
class ApiException : public std::exception {
public:
    ApiException(int status, std::string message) : _status(status), _message(std::move(message)) {}

    int status() const noexcept { return _status; }
    const std::string& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _message.c_str(); }

    static inline const char* const unreachableText = "The shop could not be reached.";
    static inline const char* const unexpectedText = "The shop returned an unexpected response.";

    static ApiException unreachable() { return {0, unreachableText}; }
    static ApiException unexpected() { return {500, unexpectedText}; }
    static ApiException signInFirst() { return {401, "Sign in first."}; }
    static ApiException notOnShop() { return {403, "This account is not on a shop."}; }

private:
    int _status;
    std::string _message;
};

} // namespace kelbrook
