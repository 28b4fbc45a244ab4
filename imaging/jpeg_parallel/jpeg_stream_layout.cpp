/*
 * Walks a JPEG's markers once, front to back, and turns them into a Layout or nothing. Each marker
 * segment is bounds-checked and parsed into the layout's fields, then its byte range is appended
 * to the pieces. A scan's piece also takes in the entropy-coded data behind its header, whose end
 * is found by searching for the next real marker. The frame must come before the scans, since
 * scans name their components by the ids it declares. Leaving the loop any other way than through
 * the end marker yields nothing.
 */
#include "jpeg_stream_layout.h"

#include <algorithm>
#include <cstring>

namespace picarta {

namespace {

// The usual decode refuses streams with more scans; leave those to it.
constexpr size_t MAX_SCANS = 500;

uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Where the entropy-coded data starting at `at` ends: at the first marker
// that is not a restart marker (fill bytes before it stay with the data), or
// data.size() when the stream ends first.
size_t scanDataEnd(std::span<const uint8_t> data, size_t at) {
    // The search stops one byte short of the end, so the byte after a found 0xFF can always be
    // read.
    while (at + 1 < data.size()) {
        const void* found = std::memchr(data.data() + at, 0xFF, data.size() - 1 - at);
        if (found == nullptr) return data.size();
        at = size_t(static_cast<const uint8_t*>(found) - data.data());
        const uint8_t next = data[at + 1];
        // FF 00 is a stuffed data byte and FF D0 to FF D7 are restarts, so both bytes are passed
        // over. After FF FF only one is, because the second may itself begin a marker: FF FF D9
        // ends the data at the second FF.
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            at += 2;
        else if (next == 0xFF)
            at += 1;
        else
            return at;
    }
    return data.size();
}

// A DQT segment's tables into `layout`.
bool readQuantizers(const uint8_t* body, size_t length, Layout& layout) {
    // One segment may hold several tables, each with its own head byte: 130 bytes are two 8-bit
    // tables of 1 + 64.
    while (length > 0) {
        const int precision = body[0] >> 4, table = body[0] & 15;
        const size_t size = precision == 0 ? COEFFICIENTS : 2 * COEFFICIENTS;
        if (precision > 1 || table > 3 || length < 1 + size) return false;
        for (int i = 0; i < COEFFICIENTS; ++i) {
            const uint16_t value = precision == 0 ? body[1 + i] : uint16_t(bigEndian16(body + 1 + 2 * i));
            // Values arrive in zigzag order: the third (i = 2) lands at index 8, the start of the
            // second row.
            layout.quantizers[table][NATURAL_ORDER[i]] = value;
        }
        layout.quantizerDefined[table] = true;
        body += 1 + size;
        length -= 1 + size;
    }
    return true;
}

}  // namespace

std::optional<Layout> readLayout(std::span<const uint8_t> data) {
    Layout layout;
    bool sawFrame = false;
    if (data.size() < 2) return std::nullopt;
    size_t at = 2;  // past SOI
    while (at < data.size()) {
        if (data[at] != 0xFF) return std::nullopt;
        while (at + 1 < data.size() && data[at + 1] == 0xFF) ++at;  // fill bytes
        if (at + 1 >= data.size()) return std::nullopt;
        const size_t begin = at;
        const uint8_t marker = data[at + 1];
        at += 2;
        // The end marker has no length field, so it is handled before one is read; bytes after it
        // are ignored.
        if (marker == 0xD9) {
            if (layout.scans.empty()) return std::nullopt;
            layout.pieces.push_back({begin, at});
            return layout;
        }
        const bool frame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
        const bool kept = frame || marker == 0xC4 || marker == 0xDA || marker == 0xDB ||
                          marker == 0xDD || marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF);
        if (!kept || at + 2 > data.size()) return std::nullopt;
        // libjpeg reads a JFIF marker wherever it stands and warns of one it
        // finds fault with; one after a scan is left to it.
        if (marker == 0xE0 && !layout.scans.empty()) return std::nullopt;
        // The length counts its own two bytes; below 2, the subtraction for bodyLength would wrap
        // around.
        const size_t length = bigEndian16(&data[at]);
        if (length < 2 || at + length > data.size()) return std::nullopt;
        const uint8_t* body = &data[at + 2];
        const size_t bodyLength = length - 2;
        Piece piece{begin, at + length};
        if (frame) {
            if (sawFrame || bodyLength < 6 || body[0] != 8) return std::nullopt;
            sawFrame = true;
            piece.frame = true;
            layout.progressive = marker == 0xC2;
            layout.height = bigEndian16(body + 1);
            layout.width = bigEndian16(body + 3);
            const size_t count = body[5];
            // This check makes the loop's reads safe to index: three components need exactly 6 + 9
            // = 15 bytes.
            if (count < 1 || count > FRAME_COMPONENTS_TAKEN || bodyLength != 6 + 3 * count) return std::nullopt;
            for (size_t i = 0; i < count; ++i) {
                // Both sampling factors share a byte: 0x21 gives h = 2, v = 1.
                const FrameComponent component{body[6 + 3 * i], uint8_t(body[7 + 3 * i] >> 4),
                                               uint8_t(body[7 + 3 * i] & 15), body[8 + 3 * i]};
                if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 ||
                    component.quantizerTable > 3)
                    return std::nullopt;
                for (const FrameComponent& other : layout.components)
                    if (other.id == component.id) return std::nullopt;
                layout.components.push_back(component);
                layout.maxH = std::max(layout.maxH, component.h);
                layout.maxV = std::max(layout.maxV, component.v);
            }
        } else if (marker == 0xDB) {
            // Quantizers are fixed when a component's first scan starts; a
            // table redefined later would apply to some components only.
            if (!layout.scans.empty() || !readQuantizers(body, bodyLength, layout)) return std::nullopt;
        } else if (marker == 0xDA) {
            if (!sawFrame || bodyLength < 1) return std::nullopt;
            const size_t count = body[0];
            // A count byte, two bytes per component and three closing bytes: 10 for three
            // components.
            if (count < 1 || bodyLength != 4 + 2 * count) return std::nullopt;
            Scan scan;
            for (size_t i = 0; i < count; ++i) {
                int index = -1;
                for (size_t c = 0; c < layout.components.size(); ++c)
                    if (layout.components[c].id == body[1 + 2 * i]) index = int(c);
                // An id the frame lacks or one named twice is refused.
                if (index < 0 || std::find(scan.components.begin(), scan.components.end(), index) !=
                                     scan.components.end())
                    return std::nullopt;
                scan.components.push_back(index);
                scan.dcTables.push_back(uint8_t(body[2 + 2 * i] >> 4));
                scan.acTables.push_back(uint8_t(body[2 + 2 * i] & 15));
            }
            scan.ss = body[1 + 2 * count];
            scan.se = body[2 + 2 * count];
            scan.ah = body[3 + 2 * count] >> 4;
            scan.al = body[3 + 2 * count] & 15;
            if (scan.ss > scan.se || scan.se >= COEFFICIENTS) return std::nullopt;
            scan.dataBegin = piece.end;
            scan.dataEnd = scanDataEnd(data, piece.end);
            // Data that ends without a marker comes back as data.size().
            if (scan.dataEnd >= data.size()) return std::nullopt;  // cut short
            piece.end = scan.dataEnd;
            // The index is taken before the push, so it is the scan's own place in layout.scans.
            piece.scan = int(layout.scans.size());
            layout.scans.push_back(std::move(scan));
            if (layout.scans.size() > MAX_SCANS) return std::nullopt;
        }
        layout.pieces.push_back(piece);
        // For a scan this is past its data, so the next turn starts on a marker again.
        at = piece.end;
    }
    return std::nullopt;  // no end marker
}

}  // namespace picarta
