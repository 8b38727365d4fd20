// Draws the program icon and writes it as a Windows .ico file: 256 x 256 in 32-bit colour and
// 48, 32 and 16 pixels square in 4-bit, 8-bit and 32-bit colour each. The Linux desktop package
// takes the same artwork as PNG files, one size each.
//
// The artwork: a teal rounded tile with a white "K" and an orange tag hole, drawn from shape
// distances with 4 x 4 supersampling so that every size is rendered on its own pixel grid.
//
// Usage: generate_icon <output.ico>
//        generate_icon --png <size> <output.png>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Unit-range channels with straight alpha; Over and Render both rely on colour not being
// premultiplied.
struct Colour {
    double r, g, b, a; // 0..1, straight alpha
};

// 8-bit straight-alpha channels, written as RGBA into PNG rows and reordered to BGRA for 32-bit
// icon images.
struct Pixel {
    uint8_t r, g, b, a;
};

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Signed distance to a rounded square centred at 0.5, 0.5.
double RoundedTile(double x, double y, double half, double radius)
{
    // q is how far the point lies beyond the inner square shrunk by radius. At the centre with
    // half 0.47 and radius 0.2, qx = qy = -0.27, giving -0.47 (inside); at x 0.97, y 0.5, qx = 0.2
    // and the result is 0.2 - 0.2 = 0, the edge.
    const double qx = std::fabs(x - 0.5) - (half - radius);
    const double qy = std::fabs(y - 0.5) - (half - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Signed distance to a stroke from a to b with round ends.
double Stroke(double x, double y, double ax, double ay, double bx, double by, double width)
{
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // t projects the point onto the segment, clamped to 0..1 so the ends are round. Example: point
    // 0.33, 0.5 on the stem from 0.33, 0.25 to 0.33, 0.75 gives t 0.5, distance 0, so the result
    // is -0.065, inside.
    const double t = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    const double ex = px - dx * t, ey = py - dy * t;
    return std::sqrt(ex * ex + ey * ey) - width / 2;
}

double Circle(double x, double y, double cx, double cy, double radius) { return std::hypot(x - cx, y - cy) - radius; }

Colour Over(const Colour& top, const Colour& bottom)
{
    // Porter-Duff "over" for straight alpha: colours are weighted by their alpha and divided by
    // the combined alpha. Zero combined alpha returns transparent black instead of dividing by
    // zero; white over transparent gives pure white with alpha 1.
    const double a = top.a + bottom.a * (1 - top.a);
    if (a <= 0)
        return {0, 0, 0, 0};
    auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// The artwork at one point of the unit square.
Colour Sample(double x, double y)
{
    Colour c{0, 0, 0, 0};
    if (RoundedTile(x, y, 0.47, 0.2) <= 0) {
        // t runs from 0 at the top-left corner to 1 at the bottom-right; at t 0.5 red is 0.10 -
        // 0.06 * 0.5 = 0.07.
        const double t = Clamp01((x + y) / 2); // light top-left to deep bottom-right
        c = {0.10 + (0.04 - 0.10) * t, 0.62 + (0.42 - 0.62) * t, 0.58 + (0.40 - 0.58) * t, 1};
    }
    const double w = 0.13;
    // A vertical stem and two arms meeting near it make the letter; all three strokes are 0.13
    // wide.
    const bool letter = Stroke(x, y, 0.33, 0.25, 0.33, 0.75, w) <= 0 || Stroke(x, y, 0.38, 0.53, 0.66, 0.25, w) <= 0
                        || Stroke(x, y, 0.45, 0.46, 0.68, 0.75, w) <= 0;
    if (letter)
        c = Over({1, 1, 1, 1}, c);
    // The hole is composited last, so it covers both the letter and the tile.
    if (Circle(x, y, 0.735, 0.50, 0.075) <= 0)
        c = Over({0.98, 0.55, 0.12, 1}, c);
    return c;
}

std::vector<Pixel> Render(int size)
{
    constexpr int kSub = 4;
    std::vector<Pixel> pixels(static_cast<size_t>(size) * size);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    // Samples sit at sub-pixel centres: for size 16, pixel 0 and sub-sample 0, x =
                    // 0.125 / 16.
                    const Colour c = Sample((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size);
                    // Colour is summed premultiplied, so transparent samples add nothing, and is
                    // later divided by the summed alpha.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            Pixel& p = pixels[static_cast<size_t>(py) * size + px];
            const double n = kSub * kSub;
            // Example: 8 opaque white and 8 transparent samples give a = 8, so alpha is
            // lround(127.5) = 128 and red is 8 / 8 * 255 = 255.
            p.a = static_cast<uint8_t>(std::lround(a / n * 255));
            if (a > 0) {
                p.r = static_cast<uint8_t>(std::lround(r / a * 255));
                p.g = static_cast<uint8_t>(std::lround(g / a * 255));
                p.b = static_cast<uint8_t>(std::lround(b / a * 255));
            } else {
                // Fully transparent pixels store black.
                p.r = p.g = p.b = 0;
            }
        }
    }
    return pixels;
}

using Palette = std::vector<std::array<uint8_t, 3>>;

// The 16 colours of the classic 4-bit palette.
Palette FourBitPalette()
{
    return {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
            {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
            {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
}

// A 6 x 6 x 6 colour cube followed by 40 greys.
Palette EightBitPalette()
{
    Palette palette;
    // Cube levels step by 51 (0, 51, ... 255), so entry 36r + 6g + b is that cube colour.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(
                    {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)});
    // 40 greys spread evenly from 0 to 255 complete 216 + 40 = 256 entries, the full 8-bit
    // palette.
    for (int i = 0; i < 40; ++i) {
        const auto v = static_cast<uint8_t>(std::lround(i * 255.0 / 39));
        palette.push_back({v, v, v});
    }
    return palette;
}

int Nearest(const Palette& palette, const Pixel& p)
{
    int best = 0;
    // The -1 start makes the first entry always taken; a tie keeps the lower index because only a
    // strictly smaller distance replaces it.
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        const long dr = long(p.r) - palette[i][0], dg = long(p.g) - palette[i][1], db = long(p.b) - palette[i][2];
        // Green, then blue, then red are weighted most; the largest sum, 9 * 255 * 255, fits
        // easily in a long.
        const long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Little-endian, as the icon and bitmap headers need.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xff));
}

// One icon image: BITMAPINFOHEADER, palette, colour rows bottom-up, then the 1-bit mask.
std::vector<uint8_t> EncodeImage(int size, int bits)
{
    const std::vector<Pixel> pixels = Render(size);
    const Palette palette = bits == 4 ? FourBitPalette() : bits == 8 ? EightBitPalette() : Palette{};
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(size));
    // The header's height covers the colour rows and the mask rows stacked, hence twice the size.
    Put32(out, static_cast<uint32_t>(size * 2)); // colour rows and mask rows
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(bits));
    Put32(out, 0); // BI_RGB
    // Rows are padded to whole 32-bit words: size 48 at 4 bits gives 24 bytes per colour row, and
    // a 16-pixel mask row takes 4 bytes with only 2 used.
    const int colourStride = ((size * bits + 31) / 32) * 4;
    const int maskStride = ((size + 31) / 32) * 4;
    // Example: size 16 at 4 bits gives (8 + 4) * 16 = 192 bytes of image data.
    Put32(out, static_cast<uint32_t>((colourStride + maskStride) * size));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(palette.size()));
    Put32(out, 0);
    // Palette entries are written blue, green, red, then a zero byte.
    for (const auto& c : palette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    // Rows go bottom-up, from the last pixel row to the first.
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(colourStride), 0);
        for (int x = 0; x < size; ++x) {
            const Pixel& p = pixels[static_cast<size_t>(y) * size + x];
            // Alpha 128 or more counts as opaque, matching the mask test below, so the 128 from
            // the half-covered example is drawn.
            const bool opaque = p.a >= 128;
            // 32-bit images keep full alpha; in palette images transparent pixels keep index 0 and
            // rely on the mask bit.
            if (bits == 32) {
                row[x * 4 + 0] = p.b;
                row[x * 4 + 1] = p.g;
                row[x * 4 + 2] = p.r;
                row[x * 4 + 3] = p.a;
            } else if (opaque) {
                const int index = Nearest(palette, p);
                if (bits == 8) {
                    row[x] = static_cast<uint8_t>(index);
                } else {
                    // Two pixels per byte, the even one in the high nibble: x 3 with index 9 ORs 9
                    // into row[1].
                    row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
        for (int x = 0; x < size; ++x) {
            // A set bit marks a transparent pixel, leftmost pixel in the high bit: x 10 sets 0x20
            // in row[1].
            if (pixels[static_cast<size_t>(y) * size + x].a < 128)
                row[x / 8] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void Put32BigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xff));
}

// Bitwise CRC-32 as PNG chunks use, with no lookup table; 0u - (crc & 1u) is all ones only when
// the low bit is set, so the polynomial is applied only then.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

uint32_t Adler32(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        // Reducing modulo 65521 on every byte keeps both sums small enough that no uint32 addition
        // overflows.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// A zlib stream of stored (uncompressed) deflate blocks: the package's compression shrinks the
// flat artwork well, so the icon needs no compressor of its own.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& data)
{
    // Each stored block holds at most 65535 bytes because its length field is 16 bits; the
    // do-while still emits one final empty block for empty data.
    std::vector<uint8_t> out = {0x78, 0x01};
    constexpr size_t kBlock = 65535;
    size_t offset = 0;
    do {
        const size_t n = std::min(kBlock, data.size() - offset);
        // The block header byte carries only the final flag and stored type; the length fields
        // that follow start on a byte boundary. A 256-pixel image has 262400 row bytes: four full
        // blocks, then a final one of 260.
        out.push_back(offset + n == data.size() ? 1 : 0); // last block?
        Put16(out, static_cast<uint16_t>(n));
        // The complement of the length, which stored blocks require.
        Put16(out, static_cast<uint16_t>(~n & 0xffff));
        out.insert(out.end(), data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + n));
        offset += n;
    } while (offset < data.size());
    // The zlib trailer is the Adler-32 of the uncompressed data, big-endian.
    Put32BigEndian(out, Adler32(data));
    return out;
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body)
{
    Put32BigEndian(out, static_cast<uint32_t>(body.size()));
    // The chunk CRC covers the type and body but not the length, so its start is remembered here.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Put32BigEndian(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// The artwork at one size as a PNG file: 8-bit RGBA, straight alpha, no row filter.
std::vector<uint8_t> EncodePng(int size)
{
    const std::vector<Pixel> pixels = Render(size);
    std::vector<uint8_t> rows;
    for (int y = 0; y < size; ++y) {
        // Filter type 0 before each row, so rows are stored as raw RGBA.
        rows.push_back(0);
        for (int x = 0; x < size; ++x) {
            const Pixel& p = pixels[static_cast<size_t>(y) * size + x];
            rows.insert(rows.end(), {p.r, p.g, p.b, p.a});
        }
    }
    std::vector<uint8_t> header;
    Put32BigEndian(header, static_cast<uint32_t>(size));
    Put32BigEndian(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // depth 8, RGBA, deflate, no filter set, no interlace
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", ZlibStored(rows));
    PutChunk(file, "IEND", {});
    return file;
}

// The .ico file: the directory, then every entry's image.
std::vector<uint8_t> EncodeIco()
{
    struct Entry {
        int size;
        int bits;
    };
    const std::vector<Entry> entries = {{256, 32}, {48, 4},  {48, 8}, {48, 32}, {32, 4},
                                        {32, 8},   {32, 32}, {16, 4}, {16, 8},  {16, 32}};
    std::vector<std::vector<uint8_t>> images;
    for (const Entry& e : entries)
        images.push_back(EncodeImage(e.size, e.bits));

    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1); // icon
    Put16(file, static_cast<uint16_t>(entries.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: 10 entries put
    // the first image at byte 166.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // A width or height byte of 0 stands for 256.
        file.push_back(static_cast<uint8_t>(e.size == 256 ? 0 : e.size));
        file.push_back(static_cast<uint8_t>(e.size == 256 ? 0 : e.size));
        // The colour-count byte is 16 for 4-bit images and 0 otherwise, since 256 does not fit in
        // a byte.
        file.push_back(static_cast<uint8_t>(e.bits == 4 ? 16 : 0));
        file.push_back(0);
        // One colour plane, then the bit count of this entry.
        Put16(file, 1);
        Put16(file, static_cast<uint16_t>(e.bits));
        Put32(file, static_cast<uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images)
        file.insert(file.end(), image.begin(), image.end());
    return file;
}

int WriteFile(const char* path, const std::vector<uint8_t>& file)
{
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 1;
    }
    // fclose is checked too, so write errors that only show when the buffer is flushed are
    // reported.
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "generate_icon: could not write %s\n", path);
        return 1;
    }
    return 0;
}

// Exit status 2 marks a usage error, apart from 1 for a failed write.
int Usage()
{
    std::fprintf(stderr, "usage: generate_icon <output.ico>\n"
                         "       generate_icon --png <size> <output.png>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // One argument is always taken as the .ico output path.
    if (argc == 2)
        return WriteFile(argv[1], EncodeIco());
    if (argc != 4 || std::string(argv[1]) != "--png")
        return Usage();
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    // The whole argument must be a number from 1 to 1024: "32px" stops at 'p', and an empty text
    // parses as 0, so both show the usage.
    if (*end != '\0' || size < 1 || size > 1024)
        return Usage();
    return WriteFile(argv[3], EncodePng(static_cast<int>(size)));
}
