/*
 * Derives a full light or dark colour scheme from one seed: the seed's core palettes each give a
 * family of tones, and every role takes one tone from one family, a different tone for light and
 * for dark. The role names and tone pairs follow the Material 3 scheme.
 */
#include "core/theme/color_scheme.h"

namespace kelbrook {

ColorScheme ColorScheme::fromSeed(Argb seed, bool dark)
{
    const CorePalette p = CorePalette::fromSeed(seed);
    ColorScheme s;
    s.dark = dark;
    // Tone pairs: {light, dark}.
    auto t = [dark](const TonalPalette& palette, double light, double darkTone) {
        return palette.tone(dark ? darkTone : light);
    };

    s.primary = t(p.primary, 40, 80);
    s.onPrimary = t(p.primary, 100, 20);
    s.primaryContainer = t(p.primary, 90, 30);
    s.onPrimaryContainer = t(p.primary, 10, 90);
    s.secondary = t(p.secondary, 40, 80);
    s.onSecondary = t(p.secondary, 100, 20);
    s.secondaryContainer = t(p.secondary, 90, 30);
    s.onSecondaryContainer = t(p.secondary, 10, 90);
    s.tertiary = t(p.tertiary, 40, 80);
    s.onTertiary = t(p.tertiary, 100, 20);
    s.tertiaryContainer = t(p.tertiary, 90, 30);
    s.onTertiaryContainer = t(p.tertiary, 10, 90);
    s.error = t(p.error, 40, 80);
    s.onError = t(p.error, 100, 20);
    s.errorContainer = t(p.error, 90, 30);
    s.onErrorContainer = t(p.error, 10, 90);
    s.background = t(p.neutral, 99, 10);
    s.onBackground = t(p.neutral, 10, 90);
    s.surface = t(p.neutral, 99, 10);
    s.onSurface = t(p.neutral, 10, 90);
    s.surfaceVariant = t(p.neutralVariant, 90, 30);
    s.onSurfaceVariant = t(p.neutralVariant, 30, 80);
    // Surface containers climb from near white to slightly darker in light (100 to 90) and from
    // near black to slightly lighter in dark (4 to 22).
    s.surfaceContainerLowest = t(p.neutral, 100, 4);
    s.surfaceContainerLow = t(p.neutral, 96, 10);
    s.surfaceContainer = t(p.neutral, 94, 12);
    s.surfaceContainerHigh = t(p.neutral, 92, 17);
    s.surfaceContainerHighest = t(p.neutral, 90, 22);
    s.outline = t(p.neutralVariant, 50, 60);
    s.outlineVariant = t(p.neutralVariant, 80, 30);
    // Shadow and scrim take tone 0 of the neutral palette in both modes.
    s.shadow = p.neutral.tone(0);
    s.scrim = p.neutral.tone(0);
    s.inverseSurface = t(p.neutral, 20, 90);
    s.onInverseSurface = t(p.neutral, 95, 20);
    s.inversePrimary = t(p.primary, 80, 40);
    return s;
}

} // namespace kelbrook
