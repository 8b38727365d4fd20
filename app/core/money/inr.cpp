#include "core/money/inr.h"

#include <string_view>

namespace kelbrook {

namespace {

// Whole rupees in Indian grouping: the last three digits, then pairs all the way to the left.
std::string _groupRupees(std::uint64_t rupees)
{
    const std::string digits = std::to_string(rupees);
    if (digits.size() <= 3)
        return digits;
    const std::string_view all(digits);
    const std::string_view tail = all.substr(all.size() - 3);
    const std::string_view head = all.substr(0, all.size() - 3);
    std::string out;
    out.reserve(digits.size() + digits.size() / 2 + 1);
    // The first group takes one digit when the head has an odd length, else two.
    const std::size_t first = head.size() % 2 == 1 ? 1 : 2;
    out.append(head.substr(0, first));
    for (std::size_t i = first; i < head.size(); i += 2) {
        out.push_back(',');
        out.append(head.substr(i, 2));
    }
    out.push_back(',');
    out.append(tail);
    return out;
}

} // namespace

std::string formatInr(std::int64_t paise)
{
    const bool negative = paise < 0;
    // Unsigned arithmetic gives the magnitude of every amount, the most negative one included.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(paise) : static_cast<std::uint64_t>(paise);
    const std::uint64_t rupees = magnitude / 100;
    const auto rest = static_cast<unsigned>(magnitude % 100);
    std::string out;
    if (negative)
        out.push_back('-');
    out.append("\u20B9");
    out.append(_groupRupees(rupees));
    out.push_back('.');
    out.push_back(static_cast<char>('0' + rest / 10));
    out.push_back(static_cast<char>('0' + rest % 10));
    return out;
}

} // namespace kelbrook
