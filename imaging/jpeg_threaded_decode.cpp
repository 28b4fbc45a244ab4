// A progressive JPEG's scans spread over threads, then its coefficients
// back to rows band by band:
//  1. the chains: every scan refines some coefficients of some components;
//     scans that share none are independent, so each chain of dependent
//     scans goes to a decoder of its own, fed the stream with the other
//     chains' scans left out (and a frame header of one component when the
//     chain has one only). A chain that hits broken data meets it exactly as
//     the whole stream's decoder would: each scan's data is the same bytes.
//  2. the check that every block fits a sequential stream.
//  3. the bands: for each band of rows, the blocks it needs are gathered from
//     the chains' coefficients and written as a sequential JPEG with the
//     same quantizers, which is decoded, and its rows handed to the sink in
//     order. A band of a picture whose colour is sampled more coarsely in
//     height carries one row of blocks more above and below, so that
//     libjpeg's upsampling sees the same neighbours as in the whole.
// Steps 1 and 2 touch no row of the sink, so any failure there declines and
// the usual decode makes the result, error included; in step 3 only a lack
// of memory can fail.

#include "jpeg_threaded_decode.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "jpeg_errors.h"

namespace picarta {

namespace {

constexpr size_t FRAME_COMPONENTS_TAKEN = 3;
// The usual decode refuses streams with more scans; leave those to it.
constexpr size_t MAX_SCANS = 500;
constexpr int COEFFICIENTS = DCTSIZE2;

struct FrameComponent {
    uint8_t id, h, v;
};

struct Scan {
    std::vector<int> components;  // indexes into the frame's components
    int ss = 0, se = 0;           // the coefficients it refines
    size_t bytes = 0;             // of entropy-coded data
};

// A stretch of the stream as it is copied for a chain: the frame header, a
// scan (its header and data), or anything else kept as it is (tables,
// restart interval, comments, application data, the end marker).
struct Piece {
    size_t begin = 0, end = 0;
    int scan = -1;
    bool frame = false;
};

struct Layout {
    uint32_t width = 0, height = 0;
    std::vector<FrameComponent> components;
    std::vector<Scan> scans;
    std::vector<Piece> pieces;
    uint8_t maxH = 1, maxV = 1;
};

// Scans count coefficients in zigzag order; blocks hold them row by row.
constexpr int NATURAL_ORDER[COEFFICIENTS] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

uint32_t divideUp(uint64_t value, uint64_t by) { return uint32_t((value + by - 1) / by); }

// Where the entropy-coded data starting at `at` ends: at the first marker
// that is not a restart marker (fill bytes before it stay with the data), or
// data.size() when the stream ends first.
size_t scanDataEnd(std::span<const uint8_t> data, size_t at) {
    while (at + 1 < data.size()) {
        const void* found = std::memchr(data.data() + at, 0xFF, data.size() - 1 - at);
        if (found == nullptr) return data.size();
        at = size_t(static_cast<const uint8_t*>(found) - data.data());
        const uint8_t next = data[at + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            at += 2;
        else if (next == 0xFF)
            at += 1;
        else
            return at;
    }
    return data.size();
}

// The stream's frame, scans and pieces, or nothing when it is not a stream
// this decode takes.
std::optional<Layout> readLayout(std::span<const uint8_t> data) {
    Layout layout;
    bool sawFrame = false;
    size_t at = 2;  // past SOI
    while (at < data.size()) {
        if (data[at] != 0xFF) return std::nullopt;
        while (at + 1 < data.size() && data[at + 1] == 0xFF) ++at;  // fill bytes
        if (at + 1 >= data.size()) return std::nullopt;
        const size_t begin = at;
        const uint8_t marker = data[at + 1];
        at += 2;
        if (marker == 0xD9) {
            if (layout.scans.empty()) return std::nullopt;
            layout.pieces.push_back({begin, at});
            return layout;
        }
        const bool kept = marker == 0xC2 || marker == 0xC4 || marker == 0xDA || marker == 0xDB ||
                          marker == 0xDD || marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF);
        if (!kept || at + 2 > data.size()) return std::nullopt;
        const size_t length = bigEndian16(&data[at]);
        if (length < 2 || at + length > data.size()) return std::nullopt;
        const uint8_t* body = &data[at + 2];
        const size_t bodyLength = length - 2;
        Piece piece{begin, at + length};
        if (marker == 0xC2) {
            if (sawFrame || bodyLength < 6 || body[0] != 8) return std::nullopt;
            sawFrame = true;
            piece.frame = true;
            layout.height = bigEndian16(body + 1);
            layout.width = bigEndian16(body + 3);
            const size_t count = body[5];
            if (count < 1 || count > FRAME_COMPONENTS_TAKEN || bodyLength != 6 + 3 * count) return std::nullopt;
            for (size_t i = 0; i < count; ++i) {
                const FrameComponent component{body[6 + 3 * i], uint8_t(body[7 + 3 * i] >> 4),
                                               uint8_t(body[7 + 3 * i] & 15)};
                if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
                    return std::nullopt;
                for (const FrameComponent& other : layout.components)
                    if (other.id == component.id) return std::nullopt;
                layout.components.push_back(component);
                layout.maxH = std::max(layout.maxH, component.h);
                layout.maxV = std::max(layout.maxV, component.v);
            }
        } else if (marker == 0xDB) {
            // Quantizers are fixed when a component's first scan starts; in
            // a chain's stream that may be a later scan than in the whole.
            if (!layout.scans.empty()) return std::nullopt;
        } else if (marker == 0xDA) {
            if (!sawFrame || bodyLength < 1) return std::nullopt;
            const size_t count = body[0];
            if (count < 1 || bodyLength != 4 + 2 * count) return std::nullopt;
            Scan scan;
            for (size_t i = 0; i < count; ++i) {
                int index = -1;
                for (size_t c = 0; c < layout.components.size(); ++c)
                    if (layout.components[c].id == body[1 + 2 * i]) index = int(c);
                if (index < 0 || std::find(scan.components.begin(), scan.components.end(), index) !=
                                     scan.components.end())
                    return std::nullopt;
                scan.components.push_back(index);
            }
            scan.ss = body[1 + 2 * count];
            scan.se = body[2 + 2 * count];
            if (scan.ss > scan.se || scan.se >= COEFFICIENTS) return std::nullopt;
            const size_t dataEnd = scanDataEnd(data, piece.end);
            if (dataEnd >= data.size()) return std::nullopt;  // cut short
            scan.bytes = dataEnd - piece.end;
            piece.end = dataEnd;
            piece.scan = int(layout.scans.size());
            layout.scans.push_back(std::move(scan));
            if (layout.scans.size() > MAX_SCANS) return std::nullopt;
        }
        layout.pieces.push_back(piece);
        at = piece.end;
    }
    return std::nullopt;  // no end marker
}

// The scans of one decoder of step 1, and what it needs to know.
struct Part {
    std::vector<int> scans;
    unsigned componentMask = 0;
    size_t bytes = 0;
    bool single() const { return std::popcount(componentMask) == 1; }
    int onlyComponent() const { return std::countr_zero(componentMask); }
    void add(const Part& other) {
        scans.insert(scans.end(), other.scans.begin(), other.scans.end());
        std::sort(scans.begin(), scans.end());
        componentMask |= other.componentMask;
        bytes += other.bytes;
    }
};

// The chains, as parts: scans joined through every coefficient they share.
// `owner` gets, for component c and coefficient k (in zigzag order) at
// c * 64 + k, its part, and `partOfScan` each scan's.
// Chains of several components (the interleaved DC scans) need the whole
// frame's coefficients; they share one decoder, which also takes the
// smallest one-component chain when that keeps it below the largest.
std::vector<Part> splitIntoParts(const Layout& layout, std::vector<int>& owner,
                                 std::vector<int>& partOfScan) {
    const size_t scans = layout.scans.size();
    std::vector<int> parent(scans);
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int s) {
        while (parent[size_t(s)] != s) s = parent[size_t(s)] = parent[size_t(parent[size_t(s)])];
        return s;
    };
    std::vector<int> cellScan(layout.components.size() * COEFFICIENTS, -1);
    for (size_t s = 0; s < scans; ++s)
        for (int c : layout.scans[s].components)
            for (int k = layout.scans[s].ss; k <= layout.scans[s].se; ++k) {
                int& first = cellScan[size_t(c) * COEFFICIENTS + size_t(k)];
                if (first < 0)
                    first = int(s);
                else
                    parent[size_t(root(int(s)))] = root(first);
            }
    // A coefficient no scan brings would make libjpeg smooth the blocks.
    if (std::find(cellScan.begin(), cellScan.end(), -1) != cellScan.end()) return {};

    std::vector<Part> chains;
    std::vector<int> chainOfRoot(scans, -1);
    for (size_t s = 0; s < scans; ++s) {
        int& chain = chainOfRoot[size_t(root(int(s)))];
        if (chain < 0) {
            chain = int(chains.size());
            chains.emplace_back();
        }
        Part& part = chains[size_t(chain)];
        part.scans.push_back(int(s));
        for (int c : layout.scans[s].components) part.componentMask |= 1u << c;
        part.bytes += layout.scans[s].bytes;
    }

    std::vector<Part> parts;
    std::optional<Part> whole;
    std::vector<Part> singles;
    for (Part& chain : chains) {
        if (chain.single()) {
            singles.push_back(std::move(chain));
        } else if (whole) {
            whole->add(chain);
        } else {
            whole = std::move(chain);
        }
    }
    if (whole && !singles.empty()) {
        auto bySize = [](const Part& a, const Part& b) { return a.bytes < b.bytes; };
        const auto smallest = std::min_element(singles.begin(), singles.end(), bySize);
        const auto largest = std::max_element(singles.begin(), singles.end(), bySize);
        if (smallest != largest && whole->bytes + smallest->bytes <= largest->bytes) {
            whole->add(*smallest);
            singles.erase(smallest);
        }
    }
    if (whole) parts.push_back(std::move(*whole));
    for (Part& single : singles) parts.push_back(std::move(single));

    partOfScan.assign(scans, -1);
    for (size_t p = 0; p < parts.size(); ++p)
        for (int s : parts[p].scans) partOfScan[size_t(s)] = int(p);
    owner.assign(cellScan.size(), -1);
    for (size_t cell = 0; cell < cellScan.size(); ++cell)
        owner[cell] = partOfScan[size_t(cellScan[cell])];
    return parts;
}

// Samples of component `c` across and down the picture.
uint32_t componentWidth(const Layout& layout, size_t c) {
    return divideUp(uint64_t(layout.width) * layout.components[c].h, layout.maxH);
}
uint32_t componentHeight(const Layout& layout, size_t c, uint32_t height) {
    return divideUp(uint64_t(height) * layout.components[c].v, layout.maxV);
}

// The stream part `p`'s decoder reads.
std::vector<uint8_t> partStream(std::span<const uint8_t> data, const Layout& layout,
                                const Part& part, int p, const std::vector<int>& partOfScan) {
    std::vector<uint8_t> stream{0xFF, 0xD8};
    stream.reserve(part.bytes + 65536);
    for (const Piece& piece : layout.pieces) {
        if (piece.scan >= 0 && partOfScan[size_t(piece.scan)] != p) continue;
        if (piece.frame && part.single()) {
            // One component, sampled 1 x 1 in a frame of its own size: the
            // same blocks in the same order as its scans in the whole.
            const size_t c = size_t(part.onlyComponent());
            const uint32_t width = componentWidth(layout, c);
            const uint32_t height = componentHeight(layout, c, layout.height);
            const uint8_t tables = data[piece.begin + 4 + 6 + 3 * c + 2];
            const uint8_t header[] = {0xFF, 0xC2, 0, 11, 8,
                                      uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                                      uint8_t(width), 1, layout.components[c].id, 0x11, tables};
            stream.insert(stream.end(), std::begin(header), std::end(header));
            continue;
        }
        stream.insert(stream.end(), data.begin() + ptrdiff_t(piece.begin),
                      data.begin() + ptrdiff_t(piece.end));
    }
    return stream;
}

// One decoder of step 1, kept until its coefficients are written out.
struct PartDecoder {
    std::vector<uint8_t> stream;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
    jvirt_barray_ptr* arrays = nullptr;
    // Per component of this decoder, its rows of blocks.
    std::vector<std::vector<JBLOCKROW>> rows;
    PartDecoder() = default;
    PartDecoder(const PartDecoder&) = delete;
    PartDecoder& operator=(const PartDecoder&) = delete;
    ~PartDecoder() { jpeg_destroy_decompress(&cinfo); }
};

// No object with a destructor lives across a setjmp here.
bool readCoefficients(PartDecoder& part) {
    part.cinfo.err = installJpegErrors(part.errors);
    if (setjmp(part.errors.jump)) return false;
    jpeg_create_decompress(&part.cinfo);
    jpeg_mem_src(&part.cinfo, part.stream.data(), static_cast<unsigned long>(part.stream.size()));
    jpeg_read_header(&part.cinfo, TRUE);
    part.arrays = jpeg_read_coefficients(&part.cinfo);
    return part.arrays != nullptr;
}

bool fetchRows(PartDecoder& part, int component, JBLOCKROW* rows, JDIMENSION count) {
    if (setjmp(part.errors.jump)) return false;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&part.cinfo);
    for (JDIMENSION r = 0; r < count; ++r)
        rows[r] = (*part.cinfo.mem->access_virt_barray)(common, part.arrays[component], r, 1, FALSE)[0];
    return true;
}

// Where the blocks of a band come from: per component, the part holding most
// of its coefficients, and the coefficients to take from other parts.
struct ComponentSource {
    const std::vector<JBLOCKROW>* main = nullptr;
    struct Patch {
        const std::vector<JBLOCKROW>* rows;
        int coefficient;  // its place in the block
    };
    std::vector<Patch> patches;
    uint32_t widthInBlocks = 0, heightInBlocks = 0;
    UINT16 quantizers[COEFFICIENTS] = {};
};

// A band of rows: iMCU rows [first, end) delivered, decoded from a band
// picture that starts at frame row `top` and is `height` rows high.
struct Band {
    uint32_t top = 0, height = 0;
    uint32_t skip = 0, rows = 0;  // rows of the band picture dropped above, and delivered
    uint32_t firstImcuRow = 0;  // of the band picture, in the frame
};

std::vector<Band> planBands(const Layout& layout, unsigned threads) {
    const uint32_t imcuHeight = 8u * layout.maxV;
    const uint32_t imcuRows = divideUp(layout.height, imcuHeight);
    bool overlap = false;
    for (const FrameComponent& component : layout.components)
        overlap = overlap || component.v < layout.maxV;
    // Enough bands to keep every thread busy while the sink takes rows, and
    // bands long enough that the extra rows above and below stay a small part.
    const uint32_t wanted = std::max(1u, threads * 3);
    const uint32_t per = std::max(overlap ? 8u : 4u, divideUp(imcuRows, wanted));
    std::vector<Band> bands;
    for (uint32_t first = 0; first < imcuRows; first += per) {
        const uint32_t end = std::min(imcuRows, first + per);
        const uint32_t from = overlap && first > 0 ? first - 1 : first;
        const uint32_t to = overlap && end < imcuRows ? end + 1 : end;
        Band band;
        band.top = from * imcuHeight;
        band.height = std::min(layout.height, to * imcuHeight) - band.top;
        band.skip = (first - from) * imcuHeight;
        band.rows = std::min(layout.height, end * imcuHeight) - first * imcuHeight;
        band.firstImcuRow = from;
        bands.push_back(band);
    }
    return bands;
}

// Whether a sequential stream can carry these blocks: broken data can leave
// coefficients beyond what 8-bit samples have (its Huffman codes hold AC
// magnitudes up to 1023 and DC differences up to 2047), and libjpeg's encoder
// does not always refuse them.
bool codable(const JBLOCK* blocks, uint32_t count) {
    bool inRange = true;
    for (uint32_t b = 0; b < count; ++b) {
        const JCOEF* values = blocks[b];
        inRange &= unsigned(values[0] + 1024) <= 2047u;
        for (int k = 1; k < COEFFICIENTS; ++k) inRange &= unsigned(values[k] + 1023) <= 2046u;
    }
    return inRange;
}

struct BandEncoder {
    jpeg_compress_struct cinfo{};
    JpegErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Writes `band`'s blocks as a sequential JPEG into encoder.buffer.
bool encodeBand(BandEncoder& encoder, const Layout& layout, const std::vector<ComponentSource>& sources,
                const Band& band, J_COLOR_SPACE space) {
    jpeg_compress_struct& cinfo = encoder.cinfo;
    cinfo.err = installJpegErrors(encoder.errors);
    if (setjmp(encoder.errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &encoder.buffer, &encoder.size);
    const int count = int(layout.components.size());
    cinfo.image_width = layout.width;
    cinfo.image_height = band.height;
    cinfo.input_components = count;
    cinfo.in_color_space = count == 1 ? JCS_GRAYSCALE : space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, count == 1 ? JCS_GRAYSCALE : space);
    cinfo.write_JFIF_header = FALSE;
    cinfo.write_Adobe_marker = FALSE;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&cinfo);
    jvirt_barray_ptr arrays[FRAME_COMPONENTS_TAKEN] = {};
    // Each component's blocks in the band, and padded to whole MCUs.
    uint32_t height[FRAME_COMPONENTS_TAKEN] = {};
    uint32_t paddedWidth[FRAME_COMPONENTS_TAKEN] = {}, paddedHeight[FRAME_COMPONENTS_TAKEN] = {};
    for (int c = 0; c < count; ++c) {
        const FrameComponent& frame = layout.components[size_t(c)];
        jpeg_component_info& component = cinfo.comp_info[c];
        component.component_id = frame.id;
        component.h_samp_factor = frame.h;
        component.v_samp_factor = frame.v;
        component.quant_tbl_no = c;
        if (cinfo.quant_tbl_ptrs[c] == nullptr) cinfo.quant_tbl_ptrs[c] = jpeg_alloc_quant_table(common);
        std::memcpy(cinfo.quant_tbl_ptrs[c]->quantval, sources[size_t(c)].quantizers,
                    sizeof sources[size_t(c)].quantizers);
        cinfo.quant_tbl_ptrs[c]->sent_table = FALSE;
        height[c] = divideUp(componentHeight(layout, size_t(c), band.height), DCTSIZE);
        paddedWidth[c] = divideUp(sources[size_t(c)].widthInBlocks, frame.h) * frame.h;
        paddedHeight[c] = divideUp(height[c], frame.v) * frame.v;
        arrays[c] = (*cinfo.mem->request_virt_barray)(common, JPOOL_IMAGE, FALSE, paddedWidth[c],
                                                      paddedHeight[c], JDIMENSION(frame.v));
    }
    jpeg_write_coefficients(&cinfo, arrays);
    for (int c = 0; c < count; ++c) {
        const ComponentSource& source = sources[size_t(c)];
        const uint32_t width = source.widthInBlocks;
        const uint32_t firstRow = band.firstImcuRow * layout.components[size_t(c)].v;
        for (uint32_t r = 0; r < paddedHeight[c]; ++r) {
            JBLOCKROW out = (*cinfo.mem->access_virt_barray)(common, arrays[c], r, 1, TRUE)[0];
            // Padding blocks are never shown; libjpeg makes its own for
            // the stream, but they are defined all the same.
            if (r >= height[c] || firstRow + r >= source.heightInBlocks) {
                std::memset(out, 0, sizeof(JBLOCK) * paddedWidth[c]);
                continue;
            }
            const JBLOCKROW in = (*source.main)[firstRow + r];
            std::memcpy(out, in, sizeof(JBLOCK) * width);
            for (const ComponentSource::Patch& patch : source.patches) {
                const JBLOCKROW from = (*patch.rows)[firstRow + r];
                for (uint32_t x = 0; x < width; ++x) out[x][patch.coefficient] = from[x][patch.coefficient];
            }
            std::memset(out + width, 0, sizeof(JBLOCK) * (paddedWidth[c] - width));
        }
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

struct BandDecoder {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
};

// Decodes a band's stream into `pixels`: width x height rows of `channels`.
bool decodeBand(BandDecoder& decoder, const std::vector<uint8_t>& stream, J_COLOR_SPACE source,
                J_COLOR_SPACE output, uint32_t width, uint32_t height, int channels, uint8_t* pixels) {
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    cinfo.err = installJpegErrors(decoder.errors);
    if (setjmp(decoder.errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.jpeg_color_space = source;
    cinfo.out_color_space = output;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != width || cinfo.output_height != height ||
        cinfo.output_components != channels) {
        jpegFail(decoder.errors, "a band came out of the wrong size");
    }
    const size_t stride = size_t(width) * size_t(channels);
    while (cinfo.output_scanline < height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (cinfo.output_scanline + i) * stride;
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) jpegFail(decoder.errors, "no scanline decoded");
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Runs work(0 .. count - 1) on up to `threads` threads, the calling one
// among them; a thread that cannot be started leaves its share to the rest.
void runOnThreads(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto loop = [&]() {
        for (size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::jthread> helpers;
    const size_t wanted = std::min<size_t>(threads, count);
    try {
        for (size_t t = 1; t < wanted; ++t) helpers.emplace_back(loop);
    } catch (const std::exception&) {
    }
    loop();
}

// Writes each band out, decodes it and hands the rows to `sink` in order.
// Helpers work on bands a few ahead of the one the sink waits for; the
// calling thread takes that one itself when no helper has started it. Once
// every band is written, the chains' decoders go (on the helper that wrote
// the last), while the rows are still being handed over.
ThreadedDecode deliverBands(const Layout& layout, const std::vector<ComponentSource>& sources,
                            const std::vector<Band>& bands, J_COLOR_SPACE space,
                            J_COLOR_SPACE output, int channels,
                            std::vector<std::unique_ptr<PartDecoder>>& decoders, JpegRowSink& sink,
                            unsigned threads, std::string& error) {
    const uint32_t width = layout.width;
    const size_t stride = size_t(width) * size_t(channels);
    std::atomic<size_t> bandsWritten{0};
    struct Decoded {
        std::vector<uint8_t> pixels;
        bool done = false, ok = false;
        std::string failure;
    };
    std::vector<Decoded> decoded(bands.size());
    std::mutex mutex;
    std::condition_variable changed;
    size_t nextBand = 0, handedOver = 0;
    bool stop = false;
    const size_t ahead = size_t(threads) * 2;

    auto decodeOne = [&](size_t b) {
        std::vector<uint8_t> pixels;
        std::string failure;
        bool ok = false;
        try {
            std::vector<uint8_t> stream;
            {
                struct Written {
                    std::atomic<size_t>& count;
                    size_t all;
                    std::vector<std::unique_ptr<PartDecoder>>& decoders;
                    ~Written() {
                        if (++count == all) decoders.clear();
                    }
                } written{bandsWritten, bands.size(), decoders};
                BandEncoder encoder;
                ok = encodeBand(encoder, layout, sources, bands[b], space);
                const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(encoder.buffer, &std::free);
                if (ok)
                    stream.assign(encoder.buffer, encoder.buffer + encoder.size);
                else
                    failure = encoder.errors.message[0] != '\0' ? encoder.errors.message : "a band could not be written";
            }
            if (ok) {
                pixels.resize(bands[b].height * stride);
                BandDecoder decoder;
                ok = decodeBand(decoder, stream, space, output, width, bands[b].height, channels,
                                pixels.data());
                if (!ok) failure = decoder.errors.message;
            }
        } catch (const std::exception& e) {
            ok = false;
            failure = e.what();
        }
        std::lock_guard lock(mutex);
        decoded[b].pixels = std::move(pixels);
        decoded[b].ok = ok;
        decoded[b].failure = std::move(failure);
        decoded[b].done = true;
        changed.notify_all();
    };
    auto help = [&]() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] {
                return stop || nextBand >= bands.size() || nextBand < handedOver + ahead;
            });
            if (stop || nextBand >= bands.size()) return;
            const size_t b = nextBand++;
            lock.unlock();
            decodeOne(b);
            lock.lock();
        }
    };
    std::vector<std::jthread> helpers;
    // However this ends, the helpers are told to stop and joined.
    struct Stopper {
        std::function<void()> stop;
        ~Stopper() { stop(); }
    } stopper{[&]() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        helpers.clear();
    }};
    try {
        for (unsigned t = 1; t < threads && t < bands.size(); ++t) helpers.emplace_back(help);
    } catch (const std::exception&) {
        // Fewer helpers; the calling thread takes up what they leave.
    }
    try {
        for (size_t b = 0; b < bands.size(); ++b) {
            std::unique_lock lock(mutex);
            if (nextBand == b) {
                ++nextBand;
                lock.unlock();
                decodeOne(b);
                lock.lock();
            }
            changed.wait(lock, [&] { return decoded[b].done; });
            const std::vector<uint8_t> pixels = std::move(decoded[b].pixels);
            const bool ok = decoded[b].ok;
            const std::string failure = decoded[b].failure;
            lock.unlock();
            if (!ok) {
                error = "a band of the picture could not be decoded (" + failure + ")";
                return ThreadedDecode::failed;
            }
            const Band& band = bands[b];
            const uint32_t firstRow = band.top + band.skip;
            for (uint32_t done = 0; done < band.rows;) {
                const uint32_t rows = std::min<uint32_t>(16, band.rows - done);
                const uint8_t* decodedRows[16];
                for (uint32_t i = 0; i < rows; ++i)
                    decodedRows[i] = pixels.data() + (band.skip + done + i) * stride;
                sink.takeDecoded(firstRow + done, rows, decodedRows, stride);
                done += rows;
            }
            lock.lock();
            handedOver = b + 1;
            changed.notify_all();
        }
    } catch (const std::exception& e) {
        error = std::string("decoding on several threads failed: ") + e.what();
        return ThreadedDecode::failed;
    }
    return ThreadedDecode::decoded;
}

}  // namespace

ThreadedDecode decodeJpegOnThreads(std::span<const uint8_t> data, const JpegRowsInfo& info,
                                   J_COLOR_SPACE source, J_COLOR_SPACE output, JpegRowSink& sink,
                                   unsigned threads, std::string& error) {
    if (threads < 2) return ThreadedDecode::declined;
    const int channels = output == JCS_GRAYSCALE ? 1 : 3;
    try {
        // Step 1: the chains.
        const std::optional<Layout> layout = readLayout(data);
        if (!layout || layout->width != info.width || layout->height != info.height ||
            (layout->components.size() == 1) != (channels == 1))
            return ThreadedDecode::declined;
        std::vector<int> owner, partOfScan;
        const std::vector<Part> parts = splitIntoParts(*layout, owner, partOfScan);
        if (parts.size() < 2) return ThreadedDecode::declined;

        std::vector<std::unique_ptr<PartDecoder>> decoders;
        for (size_t p = 0; p < parts.size(); ++p) decoders.push_back(std::make_unique<PartDecoder>());
        std::vector<char> read(parts.size(), 0);
        runOnThreads(parts.size(), threads, [&](size_t p) {
            try {
                decoders[p]->stream = partStream(data, *layout, parts[p], int(p), partOfScan);
                read[p] = readCoefficients(*decoders[p]);
            } catch (const std::exception&) {
                read[p] = 0;
            }
        });
        if (std::find(read.begin(), read.end(), 0) != read.end()) return ThreadedDecode::declined;

        // Each decoder must have made the blocks the whole would have, and
        // brought every coefficient it owns to full precision.
        const size_t count = layout->components.size();
        std::vector<ComponentSource> sources(count);
        for (size_t c = 0; c < count; ++c) {
            sources[c].widthInBlocks = divideUp(componentWidth(*layout, c), DCTSIZE);
            sources[c].heightInBlocks = divideUp(componentHeight(*layout, c, layout->height), DCTSIZE);
        }
        for (size_t p = 0; p < parts.size(); ++p) {
            PartDecoder& decoder = *decoders[p];
            const jpeg_decompress_struct& cinfo = decoder.cinfo;
            const size_t held = parts[p].single() ? 1 : count;
            if (size_t(cinfo.num_components) != held || !cinfo.progressive_mode ||
                cinfo.data_precision != 8 || cinfo.coef_bits == nullptr)
                return ThreadedDecode::declined;
            decoder.rows.resize(held);
            for (size_t j = 0; j < held; ++j) {
                const size_t c = parts[p].single() ? size_t(parts[p].onlyComponent()) : j;
                const jpeg_component_info& component = cinfo.comp_info[j];
                if (component.component_id != layout->components[c].id ||
                    component.width_in_blocks != sources[c].widthInBlocks ||
                    component.height_in_blocks != sources[c].heightInBlocks)
                    return ThreadedDecode::declined;
                for (int k = 0; k < COEFFICIENTS; ++k)
                    if (owner[c * COEFFICIENTS + size_t(k)] == int(p) && cinfo.coef_bits[j][k] != 0)
                        return ThreadedDecode::declined;
                decoder.rows[j].resize(component.height_in_blocks);
                if (!fetchRows(decoder, int(j), decoder.rows[j].data(), component.height_in_blocks))
                    return ThreadedDecode::declined;
            }
        }
        for (size_t c = 0; c < count; ++c) {
            auto rowsOf = [&](int p) -> const std::vector<JBLOCKROW>* {
                const Part& part = parts[size_t(p)];
                return &decoders[size_t(p)]->rows[part.single() ? 0 : c];
            };
            std::vector<int> held(parts.size(), 0);
            for (int k = 0; k < COEFFICIENTS; ++k) ++held[size_t(owner[c * COEFFICIENTS + size_t(k)])];
            const int mainPart = int(std::max_element(held.begin(), held.end()) - held.begin());
            sources[c].main = rowsOf(mainPart);
            for (int k = 0; k < COEFFICIENTS; ++k) {
                const int p = owner[c * COEFFICIENTS + size_t(k)];
                if (p != mainPart) sources[c].patches.push_back({rowsOf(p), NATURAL_ORDER[k]});
            }
            // The quantizers the whole's decoder would use: no table changes
            // after the first scan, so any decoder's are those.
            const PartDecoder& decoder = *decoders[size_t(owner[c * COEFFICIENTS])];
            const JQUANT_TBL* table =
                decoder.cinfo.comp_info[parts[size_t(owner[c * COEFFICIENTS])].single() ? 0 : c].quant_table;
            if (table == nullptr) return ThreadedDecode::declined;
            std::memcpy(sources[c].quantizers, table->quantval, sizeof sources[c].quantizers);
        }

        // Step 2: every block must fit a sequential stream, so that writing
        // the bands out cannot fail once rows go to the sink.
        int blocksInMcu = 0;
        for (const FrameComponent& component : layout->components) blocksInMcu += component.h * component.v;
        if (count > 1 && blocksInMcu > C_MAX_BLOCKS_IN_MCU) return ThreadedDecode::declined;
        struct RowsToCheck {
            const JBLOCKROW* rows;
            size_t count;
            uint32_t width;
        };
        std::vector<RowsToCheck> checks;
        constexpr size_t ROWS_PER_CHECK = 32;
        for (size_t p = 0; p < parts.size(); ++p)
            for (size_t j = 0; j < decoders[p]->rows.size(); ++j) {
                const std::vector<JBLOCKROW>& rows = decoders[p]->rows[j];
                for (size_t r = 0; r < rows.size(); r += ROWS_PER_CHECK)
                    checks.push_back({rows.data() + r, std::min(ROWS_PER_CHECK, rows.size() - r),
                                      decoders[p]->cinfo.comp_info[j].width_in_blocks});
            }
        std::atomic<bool> allCodable{true};
        runOnThreads(checks.size(), threads, [&](size_t c) {
            for (size_t r = 0; r < checks[c].count; ++r)
                if (!codable(checks[c].rows[r], checks[c].width)) allCodable = false;
        });
        if (!allCodable) return ThreadedDecode::declined;

        // Step 3: the bands written out, decoded and handed over in order.
        return deliverBands(*layout, sources, planBands(*layout, threads),
                            count == 1 ? JCS_GRAYSCALE : source, output, channels, decoders, sink,
                            threads, error);
    } catch (const std::exception&) {
        // Memory ran out before any row went to the sink.
        return ThreadedDecode::declined;
    }
}

}  // namespace picarta
