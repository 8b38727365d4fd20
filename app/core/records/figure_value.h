#pragma once

#include "core/json/json_value.h"

#include <string>
#include <string_view>

namespace kelbrook {

// The value text of one named figure of a report, the ledger or a dashboard:
// - a number is cut toward zero and clamped to 64 bits; under a key ending in "_paise" it reads as
//   rupees (formatInr), otherwise as plain decimal digits with a leading "-" when negative;
// - null reads as empty text;
// - anything else in its plain textual form: text unchanged, "true" or "false", and an object or a
//   list as compact JSON text (for example {"a":1} or [1,2]).
std::string figureValue(std::string_view key, const Json& value);

// Whether the figure is a number whose whole part (cut toward zero) is below zero, so that its text
// begins with "-".
bool isNegativeFigure(const Json& value);

// Whether the figure reads as rupees: a number under a key ending in "_paise".
bool isMoneyFigure(std::string_view key, const Json& value);

} // namespace kelbrook
