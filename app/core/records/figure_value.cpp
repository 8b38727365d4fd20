/*
 * Turns one named JSON figure into its shown text and tells whether it is negative or money.
 * Numbers are read through wholeNumberOf, and a key ending in "_paise" picks rupee formatting.
 */
#include "core/records/figure_value.h"

#include "core/json/json_number.h"
#include "core/money/inr.h"
#include "core/records/shop_record.h"

namespace kelbrook {

std::string figureValue(std::string_view key, const Json& value)
{
    if (const std::optional<std::int64_t> whole = wholeNumberOf(value)) {
        if (key.ends_with("_paise"))
            return formatInr(*whole);
        return std::to_string(*whole);
    }
    return plainText(value);
}

bool isNegativeFigure(const Json& value)
{
    const std::optional<std::int64_t> whole = wholeNumberOf(value);
    return whole && *whole < 0;
}

bool isMoneyFigure(std::string_view key, const Json& value) { return value.is_number() && key.ends_with("_paise"); }

} // namespace kelbrook
