/*
 * Converts colours between ARGB and HCT coordinates. Each sRGB channel is linearised and taken to
 * XYZ. XYZ goes through CAM16 under one fixed set of viewing conditions to give hue and chroma,
 * and the Y component alone gives the tone as CIE L*. The way back has no closed form once the
 * gamut clips, so Hct::toArgb bisects chroma, and for each chroma findByLightness bisects CAM16
 * lightness J until the clipped colour's L* lands on the tone. ViewingConditions is computed on
 * first use and shared by every Cam16 conversion; palettes store only hue and chroma and defer
 * each tone to Hct::toArgb.
 */
#include "core/theme/tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace kelbrook {
namespace {

constexpr double kPi = std::numbers::pi;

int redOf(Argb c) { return static_cast<int>((c >> 16) & 0xFF); }
int greenOf(Argb c) { return static_cast<int>((c >> 8) & 0xFF); }
int blueOf(Argb c) { return static_cast<int>(c & 0xFF); }
// The channel readers ignore the alpha byte, and argbFromRgb sets it to 0xFF, so every colour
// built in this file is opaque.
Argb argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<Argb>(r) << 16) | (static_cast<Argb>(g) << 8) | static_cast<Argb>(b);
}

double sanitizeDegrees(double degrees)
{
    // std::fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330 below; 725
    // gives 5.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

// sRGB component 0..255 -> linear 0..100.
double linearized(int component)
{
    const double n = component / 255.0;
    // Below the threshold the curve is linear, above it a 2.4 power; 255 gives n = 1 and so 100,
    // and 0 gives 0.
    return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear 0..100 -> sRGB component, rounded and clipped to 0..255.
int delinearized(double linear)
{
    const double n = linear / 100.0;
    const double v = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    // A NaN input fails the threshold test and yields NaN from pow, which lands here as 0;
    // negative values take the linear branch and are clamped to 0.
    if (!std::isfinite(v))
        return 0;
    return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
}

// Reference white in XYZ, with Y scaled to 100 like the linearised channels.
constexpr double kWhiteD65[3] = {95.047, 100.0, 108.883};

void xyzFromArgb(Argb argb, double out[3])
{
    const double r = linearized(redOf(argb));
    const double g = linearized(greenOf(argb));
    const double b = linearized(blueOf(argb));
    out[0] = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    // Y uses only the luminance weights, so white gives Y = 100 and lstarFromArgb needs nothing
    // but out[1].
    out[1] = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    out[2] = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
}

Argb argbFromXyz(double x, double y, double z)
{
    const double r = 3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z;
    const double g = -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z;
    const double b = 0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z;
    // Each channel is clipped on its own by delinearized, and that is where an out-of-gamut colour
    // loses its exact hue and chroma.
    return argbFromRgb(delinearized(r), delinearized(g), delinearized(b));
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // A linear segment replaces the cube root below e so that very dark values stay finite.
    // labInvF undoes this function, and yFromLstar(50) gives ft = 66/116 and Y ≈ 18.42.
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }

// CAM16 viewing conditions: sRGB display, D65 white, adapting luminance of a mid-grey background
// (L* 50) at 200 / pi cd/m2, average surround, no discounting of the illuminant.
struct ViewingConditions {
    // Filled once by make() and read by every Cam16 conversion; rgbD holds the per-channel
    // adaptation gains.
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    double rgbD[3];

    static const ViewingConditions& standard()
    {
        // A function-local static, initialised on the first call and reused afterwards.
        static const ViewingConditions vc = make();
        return vc;
    }

private:
    static ViewingConditions make()
    {
        ViewingConditions v{};
        // About 63.66 * 18.42 / 100 ≈ 11.73.
        const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const double* w = kWhiteD65;
        const double rW = w[0] * 0.401288 + w[1] * 0.650173 + w[2] * -0.051461;
        const double gW = w[0] * -0.250268 + w[1] * 1.204414 + w[2] * 0.045854;
        const double bW = w[0] * -0.002079 + w[1] * 0.048952 + w[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        // Surround 2 gives f = 1.0, which takes the first branch, so c = 0.59 + 0.10 * 1 = 0.69
        // and nc = 1.0.
        v.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        // With adaptingLuminance ≈ 11.73 the exponent is about -0.584, which gives d ≈ 0.845. The
        // clamp keeps the degree of adaptation in [0, 1].
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        v.nc = f;
        // d blends full adaptation, which scales each channel so the white reaches 100, with no
        // adaptation, which is a gain of 1.
        v.rgbD[0] = d * (100.0 / rW) + 1.0 - d;
        v.rgbD[1] = d * (100.0 / gW) + 1.0 - d;
        v.rgbD[2] = d * (100.0 / bW) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        // k is about 0.0168, so k4 is negligible and fl ≈ 0.1 * cbrt(58.65) ≈ 0.389.
        v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        // n ≈ 0.184, so z ≈ 1.909 and nbb ≈ 1.017.
        v.n = yFromLstar(backgroundLstar) / w[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        v.ncb = v.nbb;
        const double factors[3] = {std::pow(v.fl * v.rgbD[0] * rW / 100.0, 0.42),
                                   std::pow(v.fl * v.rgbD[1] * gW / 100.0, 0.42),
                                   std::pow(v.fl * v.rgbD[2] * bW / 100.0, 0.42)};
        double rgbA[3];
        for (int i = 0; i < 3; ++i)
            rgbA[i] = 400.0 * factors[i] / (factors[i] + 27.13);
        // The achromatic response of the white itself; fromArgb measures J against it, so white
        // comes out at J = 100.
        v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
        v.flRoot = std::pow(v.fl, 0.25);
        return v;
    }
};

// A colour in the CAM16 model with its CAM16-UCS coordinates (for distances).
struct Cam16 {
    double hue, chroma, j, jstar, astar, bstar;

    // Hue and chroma are stored as given and not fitted to any gamut, so toArgb may clip the
    // result; only the UCS coordinates are derived here.
    static Cam16 fromJch(double j, double c, double h)
    {
        const auto& vc = ViewingConditions::standard();
        const double m = c * vc.flRoot;
        const double hueRadians = h * kPi / 180.0;
        // J* and M* compress lightness and colourfulness for distance(); fromArgb repeats the same
        // two formulas.
        const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
        const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
        return {h, c, j, jstar, mstar * std::cos(hueRadians), mstar * std::sin(hueRadians)};
    }

    static Cam16 fromArgb(Argb argb)
    {
        const auto& vc = ViewingConditions::standard();
        double xyz[3];
        xyzFromArgb(argb, xyz);
        const double x = xyz[0], y = xyz[1], z = xyz[2];
        const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
        const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
        const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
        const double d[3] = {vc.rgbD[0] * rC, vc.rgbD[1] * gC, vc.rgbD[2] * bC};
        double adapted[3];
        for (int i = 0; i < 3; ++i) {
            // abs and signum carry negative responses through the 0.42 power without producing
            // NaN.
            const double af = std::pow(vc.fl * std::abs(d[i]) / 100.0, 0.42);
            adapted[i] = signum(d[i]) * 400.0 * af / (af + 27.13);
        }
        const double rA = adapted[0], gA = adapted[1], bA = adapted[2];
        const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
        const double b = (rA + gA - 2.0 * bA) / 9.0;
        const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
        const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
        // atan2 returns -180..180 degrees; sanitizeDegrees maps this into [0, 360).
        const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
        const double hueRadians = hue * kPi / 180.0;
        const double ac = p2 * vc.nbb;
        const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
        const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
        const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
        const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
        const double t = p1 * std::hypot(a, b) / (u + 0.305);
        const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
        const double c = alpha * std::sqrt(j / 100.0);
        const double m = c * vc.flRoot;
        const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
        const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);
        return {hue, c, j, jstar, mstar * std::cos(hueRadians), mstar * std::sin(hueRadians)};
    }

    // The sRGB colour of these coordinates, each channel clipped to the gamut.
    Argb toArgb() const
    {
        const auto& vc = ViewingConditions::standard();
        // Guards the division: a grey (chroma 0) or black (j 0) gets alpha 0, hence t = 0 and a =
        // b = 0.
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
        const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
        const double hRad = hue * kPi / 180.0;
        const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
        const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
        const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
        const double p2 = ac / vc.nbb;
        const double hSin = std::sin(hRad), hCos = std::cos(hRad);
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        const double adapted[3] = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                                   (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                                   (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        double f[3];
        for (int i = 0; i < 3; ++i) {
            // The max stops pow from getting a negative base once |adapted| exceeds 400.
            const double base = std::max(0.0, 27.13 * std::abs(adapted[i]) / (400.0 - std::abs(adapted[i])));
            f[i] = signum(adapted[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
        }
        const double x = 1.86206786 * f[0] - 1.01125463 * f[1] + 0.14918677 * f[2];
        const double y = 0.38752654 * f[0] + 0.62144744 * f[1] - 0.00897398 * f[2];
        const double z = -0.01584150 * f[0] - 0.03412294 * f[1] + 1.04996444 * f[2];
        // Clipping happens inside argbFromXyz, so the result may drift from the stored hue and
        // chroma; findByLightness measures that drift.
        return argbFromXyz(x, y, z);
    }

    double distance(const Cam16& other) const
    {
        const double dJ = jstar - other.jstar, dA = astar - other.astar, dB = bstar - other.bstar;
        // Euclidean distance in (J*, a*, b*), compressed by the 0.63 power; a raw distance of 1
        // gives 1.41.
        return 1.41 * std::pow(std::sqrt(dJ * dJ + dA * dA + dB * dB), 0.63);
    }
};

// For a hue and chroma, the in-gamut colour whose L* is within 0.2 of tone, found by bisecting the
// CAM16 lightness J; none when every candidate had to be clipped too far from the hue and chroma.
std::optional<Argb> findByLightness(double hue, double chroma, double tone)
{
    // Bisects J over [0, 100] and relies on L* rising with J at a fixed hue and chroma.
    double low = 0.0, high = 100.0;
    double bestDl = 1000.0, bestDe = 1000.0;
    std::optional<Argb> best;
    // Stops after 64 steps or once the interval is narrower than 0.01.
    for (int i = 0; i < 64 && std::abs(low - high) > 0.01; ++i) {
        const double mid = low + (high - low) / 2.0;
        const Argb clipped = Cam16::fromJch(mid, chroma, hue).toArgb();
        const double clippedLstar = lstarFromArgb(clipped);
        const double dL = std::abs(tone - clippedLstar);
        if (dL < 0.2) {
            const Cam16 cam = Cam16::fromArgb(clipped);
            // Re-reads the clipped colour and compares it with its own J and chroma at the
            // requested hue, so dE measures how far clipping moved the hue. The candidate is kept
            // when dE ≤ 1, and a later candidate with an equal dE replaces an earlier one.
            const double dE = cam.distance(Cam16::fromJch(cam.j, cam.chroma, hue));
            if (dE <= 1.0 && dE <= bestDe) {
                bestDl = dL;
                bestDe = dE;
                best = clipped;
            }
        }
        // An exact match cannot be beaten, so the search ends early.
        if (bestDl == 0.0 && bestDe == 0.0)
            break;
        if (clippedLstar < tone)
            low = mid;
        else
            high = mid;
    }
    return best;
}

} // namespace

double lstarFromArgb(Argb argb)
{
    double xyz[3];
    xyzFromArgb(argb, xyz);
    // Y / 100 is the relative luminance, so white gives 116 * 1 - 16 = 100.
    return 116.0 * labF(xyz[1] / 100.0) - 16.0;
}

Argb argbFromLstar(double lstar)
{
    // A grey has equal channels, so one delinearised value serves all three.
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

Hct Hct::fromArgb(Argb argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    return {cam.hue, cam.chroma, lstarFromArgb(argb)};
}

Argb Hct::toArgb(double hue, double chroma, double tone)
{
    // Non-finite inputs fall back to 0 so that no NaN reaches the bisections.
    if (!std::isfinite(hue))
        hue = 0.0;
    if (!std::isfinite(chroma))
        chroma = 0.0;
    if (!std::isfinite(tone))
        tone = 0.0;
    tone = std::clamp(tone, 0.0, 100.0);
    // Low chroma, or a tone that rounds to 0 or 100, returns the grey of that tone; tone 99.6
    // rounds to 100 and takes this path.
    if (chroma < 1.0 || std::round(tone) <= 0.0 || std::round(tone) >= 100.0)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);

    // Bisect the chroma: the highest chroma (up to the one asked for) that the gamut allows at this
    // hue and tone.
    double high = chroma, low = 0.0, mid = chroma;
    // The first pass tries the full requested chroma and returns at once if it fits. Afterwards
    // each success raises low and each miss lowers high, until the interval is under 0.4.
    bool firstLoop = true;
    std::optional<Argb> answer;
    for (int i = 0; i < 64 && std::abs(low - high) >= 0.4; ++i) {
        const auto candidate = findByLightness(hue, mid, tone);
        if (firstLoop) {
            if (candidate)
                return *candidate;
            firstLoop = false;
        } else if (candidate) {
            answer = candidate;
            low = mid;
        } else {
            high = mid;
        }
        mid = low + (high - low) / 2.0;
    }
    // If no chroma tried gave a candidate, the result is the grey of the tone.
    return answer ? *answer : argbFromLstar(tone);
}

TonalPalette TonalPalette::fromArgb(Argb argb)
{
    const Hct hct = Hct::fromArgb(argb);
    // The seed's tone is dropped; a palette supplies tones itself.
    return {hct.hue, hct.chroma};
}

// Each call reruns both bisections; nothing is cached.
Argb TonalPalette::tone(double tone) const { return Hct::toArgb(_hue, _chroma, tone); }

CorePalette CorePalette::fromSeed(Argb seed)
{
    const Hct hct = Hct::fromArgb(seed);
    // hue + 60 may exceed 360, and Hct::toArgb wraps it when a tone is requested.
    return {TonalPalette(hct.hue, std::max(48.0, hct.chroma)),
            TonalPalette(hct.hue, 16.0),
            TonalPalette(hct.hue + 60.0, 24.0),
            TonalPalette(hct.hue, 4.0),
            TonalPalette(hct.hue, 8.0),
            TonalPalette(25.0, 84.0)};
}

} // namespace kelbrook
