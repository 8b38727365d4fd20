#pragma once

#include <cstdint>

namespace kelbrook {

// Cuts a number toward zero and clamps it to the signed 64-bit range (12.9 gives 12, -3.5 gives -3,
// 1e300 gives the largest 64-bit value). NaN gives 0.
std::int64_t wholeNumber(double value);

} // namespace kelbrook
