// Writes the program's icon files into the folder given as the only
// argument: picarta.ico (128), up.ico (130), down.ico (131) and picarta.png
// (the 48 x 48 picture for the desktop menu). The files in res/ are this
// program's output; tests/app checks that they still are.

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Members are in red, green, blue order, while palettes and 24-bit rows in an icon are stored blue
// first. The writers below therefore copy the members one by one and never the struct as a whole.
struct Rgb {
    uint8_t r, g, b;
};

// One icon image: width x height pixels, rows top first, and which are opaque.
struct IconImage {
    // Side in pixels. Images are square, so both vectors hold size * size entries and pixel (x, y)
    // is at y * size + x.
    int size = 0;
    int bpp = 0;  // 1, 4 or 24
    std::vector<Rgb> pixels;
    std::vector<bool> opaque;
};

// The standard 16-colour palette the 4-bit images use.
constexpr std::array<Rgb, 16> VGA_PALETTE{{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};
// The index is also the bit value in a 1-bit row: 0 is black, 1 is white.
constexpr std::array<Rgb, 2> MONO_PALETTE{{{0, 0, 0}, {255, 255, 255}}};

// Low byte first, as icon files need on every platform: 0x0128 is written as 28 01. Bits above the
// lowest 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Smallest squared distance in RGB wins, and the strict < keeps the first of equal entries. The
// body colour {96, 64, 176} is 7424 away from both entry 5 {128, 0, 128} and entry 8 {128, 128,
// 128}, so it becomes 5, purple and not grey. Reordering the palette could change the pictures.
int nearestIndex(const Rgb& c, const Rgb* palette, int count) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const long dr = c.r - palette[i].r, dg = c.g - palette[i].g, db = c.b - palette[i].b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// The BMP part of one icon entry: header, palette, colour rows and mask rows,
// both bottom row first.
std::vector<uint8_t> iconBitmap(const IconImage& image) {
    const int n = image.size;
    // Rows are padded to whole 32-bit units. 48 pixels at 4 bits are 192 bits, 24 bytes without
    // padding; a 48-pixel mask row needs 6 bytes and takes 8.
    const int colourStride = ((n * image.bpp + 31) / 32) * 4;
    const int maskStride = ((n + 31) / 32) * 4;
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, uint32_t(n));
    // Icons state twice the height here, because the colour rows and the mask rows are counted
    // together: 96 for a 48-pixel image.
    put32(out, uint32_t(2 * n));
    put16(out, 1);
    put16(out, uint16_t(image.bpp));
    put32(out, 0);
    put32(out, uint32_t((colourStride + maskStride) * n));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    const Rgb* palette = image.bpp == 4 ? VGA_PALETTE.data() : MONO_PALETTE.data();
    // 2 or 16 entries. At 24 bits the count is 0 and the palette pointer chosen above is not read.
    const int paletteSize = image.bpp == 24 ? 0 : (1 << image.bpp);
    for (int i = 0; i < paletteSize; ++i) {
        out.push_back(palette[i].b);
        out.push_back(palette[i].g);
        out.push_back(palette[i].r);
        out.push_back(0);
    }
    for (int y = n - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(colourStride), 0);
        for (int x = 0; x < n; ++x) {
            const size_t i = size_t(y) * n + x;
            // Transparent pixels are black in the colour part, as icons expect.
            const Rgb c = image.opaque[i] ? image.pixels[i] : Rgb{0, 0, 0};
            if (image.bpp == 24) {
                row[size_t(x) * 3] = c.b;
                row[size_t(x) * 3 + 1] = c.g;
                row[size_t(x) * 3 + 2] = c.r;
            } else if (image.bpp == 4) {
                const int index = nearestIndex(c, palette, 16);
                // Two pixels share a byte, the left one in the high half: indices 5 and 2 give
                // 0x52.
                row[size_t(x) / 2] |= uint8_t(x % 2 == 0 ? index << 4 : index);
            } else {
                const int index = nearestIndex(c, palette, 2);
                // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
                if (index) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    // In the mask a set bit means transparent, the reverse of `opaque`. It is written for 24-bit
    // images too, as they carry no alpha.
    for (int y = n - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(maskStride), 0);
        for (int x = 0; x < n; ++x)
            if (!image.opaque[size_t(y) * n + x]) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Lays out a 6-byte header, one 16-byte directory entry per image, then the bitmaps in the same
// order. The bitmaps are built first because each entry states its bitmap's length and its offset
// from the start of the file. For up.ico the 16-pixel bitmap starts at 6 + 2 * 16 = 38 and has 40
// + 8 + 128 = 176 bytes, so the next starts at 214.
std::vector<uint8_t> iconFile(const std::vector<IconImage>& images) {
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, uint16_t(images.size()));
    std::vector<std::vector<uint8_t>> bitmaps;
    for (const IconImage& image : images) bitmaps.push_back(iconBitmap(image));
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Width, height and colour count have one byte each. The sizes used here end at 48, and a
        // colour count of 0 stands for an image without a palette.
        out.push_back(uint8_t(images[i].size));
        out.push_back(uint8_t(images[i].size));
        out.push_back(uint8_t(images[i].bpp == 24 ? 0 : 1 << images[i].bpp));
        out.push_back(0);
        put16(out, 1);
        put16(out, uint16_t(images[i].bpp));
        put32(out, uint32_t(bitmaps[i].size()));
        put32(out, offset);
        offset += uint32_t(bitmaps[i].size());
    }
    for (const auto& bitmap : bitmaps) out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

// A solid black triangle: row `apexRow` holds the single pixel in column
// `apex`, each row towards `baseRow` one pixel wider on each side.
IconImage triangle(int size, int apex, int apexRow, int baseRow) {
    IconImage image{size, 1, std::vector<Rgb>(size_t(size * size), Rgb{0, 0, 0}),
                    std::vector<bool>(size_t(size * size), false)};
    const int step = baseRow > apexRow ? 1 : -1;
    // The test sits at the end of the body so that `baseRow` is drawn too, whichever way the loop
    // runs. For down.ico, apex 15 runs from row 22 up to row 10, where half is 12 and columns 3 to
    // 27 are filled. Callers must choose values that keep apex - half and apex + half inside the
    // image.
    for (int row = apexRow, half = 0;; row += step, ++half) {
        for (int x = apex - half; x <= apex + half; ++x) image.opaque[size_t(row) * size + x] = true;
        if (row == baseRow) break;
    }
    return image;
}

// The program's picture: a handheld in side view, its screen showing a
// landscape with a sun. Coordinates are fractions of the icon's side.
bool artPixel(double u, double v, Rgb& colour) {
    const double bodyLeft = 0.04, bodyRight = 0.96, bodyTop = 0.18, bodyBottom = 0.82;
    const double radius = 0.14;
    // Clamping finds the nearest point of the rectangle shrunk by the radius; a pixel counts when
    // it is within `rad` of that point. Along straight edges this changes nothing, and only the
    // corners are cut. The radius may be at most half the shorter side, or the clamp limits would
    // cross.
    auto insideRounded = [&](double l, double t, double r, double b, double rad) {
        if (u < l || u > r || v < t || v > b) return false;
        const double cx = std::clamp(u, l + rad, r - rad), cy = std::clamp(v, t + rad, b - rad);
        return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= rad * rad;
    };
    if (!insideRounded(bodyLeft, bodyTop, bodyRight, bodyBottom, radius)) return false;
    const double screenLeft = 0.26, screenRight = 0.74, screenTop = 0.28, screenBottom = 0.72;
    if (u >= screenLeft && u <= screenRight && v >= screenTop && v <= screenBottom) {
        const double su = (u - screenLeft) / (screenRight - screenLeft);
        const double sv = (v - screenTop) / (screenBottom - screenTop);
        const double sunDistance = std::hypot(su - 0.72, sv - 0.3);
        // v grows downwards, so a smaller value is higher ground: the hill line goes from 0.80 at
        // the left edge of the screen to about 0.44 at the right.
        const double hill = 0.62 + 0.18 * std::cos(su * 3.2);
        if (sv > hill) colour = {0, 160, 0};
        else if (sunDistance < 0.16) colour = {255, 220, 0};
        else colour = {60, 140, 255};
        return true;
    }
    if (u < screenLeft) {
        // The cross pad on the left wing.
        const double cu = 0.15, cv = 0.5;
        if ((std::abs(u - cu) < 0.03 && std::abs(v - cv) < 0.09) ||
            (std::abs(v - cv) < 0.03 && std::abs(u - cu) < 0.09)) {
            colour = {0, 0, 0};
            return true;
        }
    } else if (u > screenRight) {
        if (std::hypot(u - 0.88, v - 0.44) < 0.045 || std::hypot(u - 0.82, v - 0.56) < 0.045) {
            colour = {160, 0, 80};
            return true;
        }
    }
    // Whatever matched no detail is body, including the strips above and below the screen.
    colour = {96, 64, 176};
    return true;
}

IconImage programIcon(int size, int bpp) {
    IconImage image{size, bpp, std::vector<Rgb>(size_t(size * size)),
                    std::vector<bool>(size_t(size * size), false)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb colour{};
            const size_t i = size_t(y) * size + x;
            // Sampling at pixel centres lets one drawing serve all sizes: at 16 pixels the first
            // column lies at 0.5 / 16 = 0.031, left of the body's 0.04, and stays transparent. The
            // call must come before `colour` is stored; outside the body it leaves the black set
            // above.
            image.opaque[i] = artPixel((x + 0.5) / size, (y + 0.5) / size, colour);
            image.pixels[i] = colour;
        }
    return image;
}

// The folder is not created here: if it is missing, the stream fails to open, the write does
// nothing and the result is false.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool writePng(const std::string& path, const IconImage& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero and
    // takes the failure path. The test of `info` comes first because png_jmpbuf needs an existing
    // structure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.size), png_uint_32(image.size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(image.size) * 4);
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            const size_t i = size_t(y) * image.size + x;
            row[size_t(x) * 4] = image.pixels[i].r;
            row[size_t(x) * 4 + 1] = image.pixels[i].g;
            row[size_t(x) * 4 + 2] = image.pixels[i].b;
            row[size_t(x) * 4 + 3] = image.opaque[i] ? 255 : 0;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what is still buffered, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    std::vector<IconImage> program;
    // This order becomes the directory order, and the icon test expects it: 48, 32, 16, each with
    // 4 bits before 24.
    for (int size : {48, 32, 16})
        for (int bpp : {4, 24}) program.push_back(programIcon(size, bpp));
    // The && chain stops at the first failure; files written before it stay in the folder.
    const bool ok = writeBytes(folder + "picarta.ico", iconFile(program)) &&
                    writeBytes(folder + "up.ico", iconFile({triangle(16, 7, 0, 7), triangle(32, 15, 9, 21)})) &&
                    writeBytes(folder + "down.ico", iconFile({triangle(32, 15, 22, 10)})) &&
                    writePng(folder + "picarta.png", programIcon(48, 24));
    if (!ok) std::fprintf(stderr, "%s: cannot write the icon files\n", folder.c_str());
    return ok ? 0 : 1;
}
