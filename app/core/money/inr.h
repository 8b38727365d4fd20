#pragma once

#include <cstdint>
#include <string>

namespace kelbrook {

// The text of an amount in paise: an optional "-", "₹", the rupees in Indian digit grouping
// (1,23,45,678) and always two paise digits, e.g. -₹1,23,456.78. Zero has no sign.
std::string formatInr(std::int64_t paise);

} // namespace kelbrook
