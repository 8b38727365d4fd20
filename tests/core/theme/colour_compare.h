#pragma once

// Helpers for comparing colours in the theme tests.

#include "core/theme/tonal_palette.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelbrook::test {

// The colour as eight hex digits, for failure messages.
inline std::string hex(Argb c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(c));
    return buf;
}

// Largest difference of one channel between two colours.
inline int channelDistance(Argb a, Argb b)
{
    int worst = 0;
    for (int shift : {16, 8, 0}) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

} // namespace kelbrook::test
