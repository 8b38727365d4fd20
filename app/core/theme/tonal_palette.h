#pragma once

#include <cstdint>

// Colour math for the theme: the HCT colour space (hue and chroma from the CAM16 colour appearance
// model under standard sRGB viewing conditions, tone = CIE L*) and tonal palettes built on it.
// A tonal palette keeps hue and chroma fixed and varies the tone from 0 (black) to 100 (white), so
// that two colours of the same tone have the same perceived lightness whatever their hue.
//
// Colours are 32-bit ARGB values (0xAARRGGBB); results are always opaque.
namespace kelbrook {

using Argb = std::uint32_t;

struct Hct {
    double hue = 0;    // degrees, [0, 360)
    double chroma = 0; // CAM16 chroma, 0 for greys
    double tone = 0;   // CIE L*, [0, 100]

    // The HCT coordinates of a colour (its alpha is ignored).
    static Hct fromArgb(Argb argb);
    // The sRGB colour closest to the given coordinates: tone is met (within rounding), hue is kept,
    // and chroma is reduced as far as needed to stay inside the sRGB gamut.
    static Argb toArgb(double hue, double chroma, double tone);
};

// CIE L* of a colour (0 black .. 100 white).
double lstarFromArgb(Argb argb);
// The grey whose L* is lstar.
Argb argbFromLstar(double lstar);

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    static TonalPalette fromArgb(Argb argb);

    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    // The palette's colour at tone (clamped to [0, 100]).
    Argb tone(double tone) const;

private:
    double _hue;
    double _chroma;
};

// The six palettes of a colour scheme derived from one seed colour: primary keeps the seed's hue with
// a chroma of at least 48, secondary the hue at chroma 16, tertiary the hue turned by 60 degrees at
// chroma 24, neutral and neutral variant the hue at chroma 4 and 8, error hue 25 at chroma 84.
struct CorePalette {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static CorePalette fromSeed(Argb seed);
};

} // namespace kelbrook
