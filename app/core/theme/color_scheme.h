#pragma once

#include "core/theme/tonal_palette.h"

namespace kelbrook {

// The colour roles of a Material 3 colour scheme, each a 32-bit ARGB value.
struct ColorScheme {
    bool dark = false;

    Argb primary = 0, onPrimary = 0, primaryContainer = 0, onPrimaryContainer = 0;
    Argb secondary = 0, onSecondary = 0, secondaryContainer = 0, onSecondaryContainer = 0;
    Argb tertiary = 0, onTertiary = 0, tertiaryContainer = 0, onTertiaryContainer = 0;
    Argb error = 0, onError = 0, errorContainer = 0, onErrorContainer = 0;
    Argb background = 0, onBackground = 0;
    Argb surface = 0, onSurface = 0, surfaceVariant = 0, onSurfaceVariant = 0;
    Argb surfaceContainerLowest = 0, surfaceContainerLow = 0, surfaceContainer = 0;
    Argb surfaceContainerHigh = 0, surfaceContainerHighest = 0;
    Argb outline = 0, outlineVariant = 0;
    Argb shadow = 0, scrim = 0;
    Argb inverseSurface = 0, onInverseSurface = 0, inversePrimary = 0;

    // The scheme generated from a seed colour through its core palettes, for a light or a dark
    // surface. Light takes the accents at tone 40 with containers at 90 and surfaces near white;
    // dark takes the accents at tone 80 with containers at 30 and surfaces near black.
    static ColorScheme fromSeed(Argb seed, bool dark);
};

} // namespace kelbrook
