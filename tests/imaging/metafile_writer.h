/*
 * Writes Windows metafiles into memory and reads back the colours they render to. The drawing
 * calls end in a record function, which appends the record's size, function number and parameters
 * to one body buffer and notes the largest record. plain() and placeable() wrap a copy of that
 * body in headers and an end record, so they can be called at any point, with sizes that match
 * what has been written so far. render() loads the finished bytes, and at() gives single pixels
 * for comparison.
 */
#pragma once
// Metafiles written record by record for the renderer's tests, and a view
// of the pictures they render to.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "picture.h"

namespace picarta::test {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

inline constexpr Rgb WHITE{255, 255, 255}, BLACK{0, 0, 0}, RED{255, 0, 0},
    GREEN{0, 160, 0}, BLUE{0, 0, 255}, YELLOW{255, 255, 0};

// A LOGFONT as CREATEFONTINDIRECT stores it.
struct FontRecord {
    int height = -20;
    int width = 0;
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charSet = 0;
    int pitchAndFamily = 0;
    std::string face = "Arial";
};

// Builds a metafile record by record; parameters are 16-bit words.
class MetafileWriter {
public:
    void record(uint16_t function, std::initializer_list<int> params) {
        // The explicit vector picks the other overload; passing params on as it is would call this
        // one again without end.
        record(function, std::vector<int>(params));
    }
    void record(uint16_t function, const std::vector<int>& params) {
        // Sizes count 16-bit words: two for the size itself, one for the function and one per
        // parameter, so lineTo gives 5.
        largest_ = std::max(largest_, uint32_t(3 + params.size()));
        put32(uint32_t(3 + params.size()));
        put16(function);
        for (int p : params) put16(uint16_t(p));
    }
    // A record whose parameters end in bytes (padded to a whole word).
    void recordWithBytes(uint16_t function, const std::vector<int>& params,
                         const std::vector<uint8_t>& tail) {
        // An odd tail rounds up to a whole word: 51 bytes count as 26, matching the zero byte
        // added below.
        largest_ = std::max(largest_, uint32_t(3 + params.size() + (tail.size() + 1) / 2));
        put32(uint32_t(3 + params.size() + (tail.size() + 1) / 2));
        put16(function);
        for (int p : params) put16(uint16_t(p));
        body_.insert(body_.end(), tail.begin(), tail.end());
        if (tail.size() % 2) body_.push_back(0);
    }
    // Red is the low byte of the first word and green its high byte, with blue alone in the
    // second: GREEN gives 0xA000, 0.
    static std::vector<int> colour(Rgb c) { return {c.r | (c.g << 8), c.b}; }

    // Metafile records store coordinates in reverse order of the call's arguments, so y comes
    // before x.
    void windowExtent(int x, int y) { record(0x020C, {y, x}); }
    void brush(Rgb c, int style = 0, int hatch = 0) {
        std::vector<int> p = {style};
        for (int w : colour(c)) p.push_back(w);
        p.push_back(hatch);
        record(0x02FC, p);
    }
    void pen(Rgb c, int width, int style = 0) {
        std::vector<int> p = {style, width, 0};
        for (int w : colour(c)) p.push_back(w);
        record(0x02FA, p);
    }
    void font(const FontRecord& f) {
        std::vector<uint8_t> bytes;
        auto word = [&](int v) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        };
        // Escapement goes in twice, the second time as the orientation, so the line and its
        // characters turn together. These five words and the eight bytes after them fill the 18
        // bytes before the face name.
        word(f.height), word(f.width), word(f.escapement), word(f.escapement), word(f.weight);
        for (int b : {int(f.italic), int(f.underline), int(f.strikeOut), f.charSet, 0, 0, 0,
                      f.pitchAndFamily})
            bytes.push_back(uint8_t(b));
        bytes.insert(bytes.end(), f.face.begin(), f.face.end());
        // A name of 32 characters or more makes the record longer than the usual 50 bytes, to keep
        // a zero at its end.
        bytes.resize(std::max<size_t>(bytes.size() + 1, 18 + 32), 0);  // LF_FACESIZE, zero-ended
        recordWithBytes(0x02FB, {}, bytes);
    }
    void select(int index) { record(0x012D, {index}); }
    void remove(int index) { record(0x01F0, {index}); }
    void textColour(Rgb c) { record(0x0209, colour(c)); }
    void backgroundColour(Rgb c) { record(0x0201, colour(c)); }
    void backgroundMode(int mode) { record(0x0102, {mode}); }  // 1 transparent, 2 opaque
    void textAlign(int flags) { record(0x012E, {flags}); }
    void moveTo(int x, int y) { record(0x0214, {y, x}); }
    void lineTo(int x, int y) { record(0x0213, {y, x}); }
    void rectangle(int left, int top, int right, int bottom) {
        record(0x041B, {bottom, right, top, left});
    }
    // ARC (0x0817), PIE (0x081A) and CHORD (0x0830).
    void arcFigure(uint16_t function, int left, int top, int right, int bottom, int xStart,
                   int yStart, int xEnd, int yEnd) {
        record(function, {yEnd, xEnd, yStart, xStart, bottom, right, top, left});
    }
    void textOut(int x, int y, const std::string& text) {
        // Characters are packed two to a word, the first in the low byte, and an odd last one gets
        // a zero above it: "abc" becomes 3, 0x6261, 0x0063, then y and x.
        std::vector<int> params = {int(text.size())};
        for (size_t i = 0; i < text.size(); i += 2)
            params.push_back(uint8_t(text[i]) | (i + 1 < text.size() ? uint8_t(text[i + 1]) << 8 : 0));
        params.push_back(y);
        params.push_back(x);
        record(0x0521, params);
    }
    // EXTTEXTOUT; the rectangle is written when `options` uses it.
    void extTextOut(int x, int y, int options, std::vector<int> rectangle, const std::string& text,
                    const std::vector<int>& distances = {}) {
        std::vector<int> params = {y, x, int(text.size()), options};
        // Bits 2 and 4 are the opaque and clipped options; the rectangle's values are written in
        // the order given.
        if (options & 0x0006) params.insert(params.end(), rectangle.begin(), rectangle.end());
        for (size_t i = 0; i < text.size(); i += 2)
            params.push_back(uint8_t(text[i]) | (i + 1 < text.size() ? uint8_t(text[i + 1]) << 8 : 0));
        params.insert(params.end(), distances.begin(), distances.end());
        record(0x0A32, params);
    }

    std::vector<uint8_t> plain(int objects = 8) const { return withHeader(objects); }
    std::vector<uint8_t> placeable(int left, int top, int right, int bottom, int unitsPerInch,
                                   int objects = 8) const {
        std::vector<uint8_t> out;
        auto put = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        put(0x9AC6CDD7, 4);
        put(0, 2);
        put(uint16_t(left), 2), put(uint16_t(top), 2), put(uint16_t(right), 2), put(uint16_t(bottom), 2);
        put(uint16_t(unitsPerInch), 2);
        put(0, 4);
        uint16_t checksum = 0;
        // The checksum is the XOR of the ten words written so far, so it has to be computed before
        // it is appended itself.
        for (size_t i = 0; i < 20; i += 2) checksum ^= uint16_t(out[i] | (out[i + 1] << 8));
        put(checksum, 2);
        std::vector<uint8_t> rest = withHeader(objects);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }

private:
    std::vector<uint8_t> withHeader(int objects) const {
        std::vector<uint8_t> out;
        auto put = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        put(1, 2);
        put(9, 2);
        put(0x0300, 2);
        // The file size is in words too: 9 for the header, the body, and 3 for the end record.
        // Halving the body loses nothing, since odd tails are padded.
        put(uint32_t(9 + body_.size() / 2 + 3), 4);
        put(uint16_t(objects), 2);
        put(largest_, 4);  // libwmf insists on the largest record's size
        put(0, 2);
        out.insert(out.end(), body_.begin(), body_.end());
        put(3, 4);  // EOF
        put(0, 2);
        return out;
    }
    void put16(uint16_t v) {
        body_.push_back(uint8_t(v));
        body_.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v) {
        put16(uint16_t(v));
        put16(uint16_t(v >> 16));
    }
    std::vector<uint8_t> body_;
    // Starts at 3, the size of the end record, which withHeader writes without going through
    // record().
    uint32_t largest_ = 3;
};

struct Rendered : LoadedPicture {
    // Steps three bytes per pixel, so the raster must be 24-bit.
    Rgb at(uint32_t x, uint32_t y) const {
        const uint8_t* p = picture.raster().row(y) + 3 * size_t(x);
        return {p[0], p[1], p[2]};
    }
};

inline Rendered render(const std::vector<uint8_t>& bytes) {
    return {loadQuietly(bytes, "test.wmf")};
}

}  // namespace picarta::test
