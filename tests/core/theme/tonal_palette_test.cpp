#include "core/theme/tonal_palette.h"

#include "colour_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelbrook {
namespace {

using test::channelDistance;
using test::hex;

TEST(HctTest, CoordinatesOfKnownColours)
{
    struct Case {
        Argb argb;
        double hue, chroma, tone;
    };
    const Case cases[] = {
        {0xFFFF0000, 27.408, 113.358, 53.237},
        {0xFF00FF00, 142.140, 108.410, 87.737},
        {0xFF0000FF, 282.788, 87.231, 32.302},
        {0xFFFFFFFF, 209.492, 2.869, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.argb));
        const Hct hct = Hct::fromArgb(c.argb);
        EXPECT_NEAR(hct.hue, c.hue, 0.01);
        EXPECT_NEAR(hct.chroma, c.chroma, 0.01);
        EXPECT_NEAR(hct.tone, c.tone, 0.01);
    }
    const Hct black = Hct::fromArgb(0xFF000000);
    EXPECT_NEAR(black.chroma, 0.0, 1e-9);
    EXPECT_NEAR(black.tone, 0.0, 1e-9);
}

TEST(HctTest, ToneIsKeptAndHueHeldWhenChromaIsCut)
{
    // Every tone of a very saturated hue: the result has the asked tone and (where it has colour at
    // all) stays on the hue, even where the gamut forces the chroma down.
    for (double hue : {27.0, 142.0, 210.0, 282.0}) {
        for (int tone = 5; tone <= 95; tone += 5) {
            SCOPED_TRACE(std::to_string(hue) + " / " + std::to_string(tone));
            const Argb c = Hct::toArgb(hue, 200.0, tone);
            const Hct back = Hct::fromArgb(c);
            EXPECT_NEAR(back.tone, tone, 0.5);
            if (back.chroma > 10.0) {
                const double dh = std::abs(std::remainder(back.hue - hue, 360.0));
                EXPECT_LT(dh, 5.0);
            }
        }
    }
}

TEST(HctTest, ExtremeTonesAndBadInputGiveGreys)
{
    EXPECT_EQ(Hct::toArgb(120.0, 50.0, 0.0), 0xFF000000u);
    EXPECT_EQ(Hct::toArgb(120.0, 50.0, 100.0), 0xFFFFFFFFu);
    EXPECT_EQ(Hct::toArgb(120.0, 50.0, 150.0), 0xFFFFFFFFu);
    EXPECT_EQ(Hct::toArgb(120.0, 50.0, -3.0), 0xFF000000u);
    EXPECT_EQ(Hct::toArgb(0.0, 0.0, 50.0), argbFromLstar(50.0));
    EXPECT_EQ(Hct::toArgb(std::nan(""), std::nan(""), std::nan("")), 0xFF000000u);
    EXPECT_NEAR(lstarFromArgb(argbFromLstar(50.0)), 50.0, 0.3);
    // Hues outside [0, 360) wrap.
    EXPECT_EQ(Hct::toArgb(-60.0, 40.0, 50.0), Hct::toArgb(300.0, 40.0, 50.0));
    EXPECT_EQ(Hct::toArgb(420.0, 40.0, 50.0), Hct::toArgb(60.0, 40.0, 50.0));
}

TEST(TonalPaletteTest, TonesOfPureBlue)
{
    const TonalPalette blue = TonalPalette::fromArgb(0xFF0000FF);
    struct Case {
        int tone;
        Argb expected;
    };
    const Case cases[] = {
        {100, 0xFFFFFFFF}, {95, 0xFFF1EFFF}, {90, 0xFFE0E0FF}, {80, 0xFFBEC2FF}, {70, 0xFF9DA3FF}, {60, 0xFF7C84FF},
        {50, 0xFF5A64FF},  {40, 0xFF343DFF}, {30, 0xFF0000EF}, {20, 0xFF0001AC}, {10, 0xFF00006E}, {0, 0xFF000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tone);
        const Argb got = blue.tone(c.tone);
        // The solver bisects chroma and lightness, so it may land a step or two of a channel away
        // from an exact solution.
        EXPECT_LE(channelDistance(got, c.expected), 2) << hex(got) << " vs " << hex(c.expected);
    }
}

TEST(CorePaletteTest, PalettesOfTheSeed)
{
    const Hct seed = Hct::fromArgb(0xFF1C3F3A);
    const CorePalette core = CorePalette::fromSeed(0xFF1C3F3A);
    EXPECT_NEAR(core.primary.hue(), seed.hue, 1e-9);
    EXPECT_NEAR(core.primary.chroma(), 48.0, 1e-9); // the seed's own chroma is lower: raised to 48
    EXPECT_NEAR(core.secondary.chroma(), 16.0, 1e-9);
    EXPECT_NEAR(core.tertiary.chroma(), 24.0, 1e-9);
    EXPECT_NEAR(std::remainder(core.tertiary.hue() - seed.hue - 60.0, 360.0), 0.0, 1e-9);
    EXPECT_NEAR(core.neutral.chroma(), 4.0, 1e-9);
    EXPECT_NEAR(core.neutralVariant.chroma(), 8.0, 1e-9);
    EXPECT_NEAR(core.error.hue(), 25.0, 1e-9);

    // A seed with high chroma keeps it.
    const CorePalette vivid = CorePalette::fromSeed(0xFF0000FF);
    EXPECT_NEAR(vivid.primary.chroma(), Hct::fromArgb(0xFF0000FF).chroma, 1e-9);
}

} // namespace
} // namespace kelbrook
