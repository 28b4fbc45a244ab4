// A JPEG's scans decoded into blocks and its rows made from them, in one of
// two ways:
//  - our own rows (rowsFromBlocksTaken): the scans go through the picture
//    together, a few rows of MCUs at a time, on the calling thread and its
//    helpers, into blocks that hold only the rows in use (a sequential
//    picture's one scan by libjpeg, on a thread of its own); each band of
//    rows is made as soon as its blocks are done (by our own code, or for a
//    band whose blocks it refuses, written out and decoded by libjpeg) and
//    handed to the sink in order.
//  - otherwise (progressive pictures only), on several threads, in three
//    steps:
//  1. the chains: every scan refines some coefficients of some components;
//     scans that share none are independent, so each chain of dependent
//     scans is decoded on a thread of its own, all into the same blocks
//     (each writes only its own coefficients).
//  2. the check that every block fits a sequential stream (the DC
//     coefficients; the AC ones too unless the scans' codes bound them).
//  3. the bands: the blocks of each band of rows are written as a sequential
//     JPEG with the same quantizers, which libjpeg decodes. The rows go to
//     the sink in order. A band of a picture whose colour is sampled more
//     coarsely in height carries one row of blocks more above and below, so
//     that libjpeg's upsampling sees the same neighbours as in the whole.
//     Steps 1 and 2 touch no row of the sink, so any failure there declines
//     and the usual decode makes the result, error included; in step 3 only
//     a lack of memory can fail.

#include "jpeg_threaded_decode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "jpeg_block_rows.h"
#include "jpeg_errors.h"
#include "jpeg_progressive_scans.h"
#include "jpeg_sequential_rows.h"
#include "jpeg_stream_layout.h"

namespace picarta {

namespace {

// Below this, a decode whose bands libjpeg makes gains less on several
// threads than setting it up costs.
constexpr uint64_t LIBJPEG_BANDS_PIXELS = 2'000'000;

// Rows in a band our own code makes (bands take whole iMCU rows).
constexpr uint32_t OWN_BAND_ROWS = 32;

// A sequential picture's rows made on other threads while libjpeg's
// entropy decoder, most of its decode, runs on one: worth it from 2
// megapixels and 3 threads; beyond 4 (the entropy thread and three making
// rows) the larger ring of blocks slowed the entropy thread more than the
// rows gained (a 20-megapixel photograph: 0.11 s on 3 or 4 threads, 0.16 s
// on 15, 0.16 s for libjpeg's own decode).
constexpr uint64_t SEQUENTIAL_PIXELS = 2'000'000;
constexpr unsigned SEQUENTIAL_MIN_THREADS = 3, SEQUENTIAL_MAX_THREADS = 4;

// A band of rows: iMCU rows [first, end) delivered, decoded from a band
// picture that starts at frame row `top` and is `height` rows high.
struct Band {
    uint32_t top = 0, height = 0;
    uint32_t skip = 0, rows = 0;  // rows of the band picture dropped above, and delivered
    uint32_t firstImcuRow = 0;  // of the band picture, in the frame
};

// The bands of the picture: for our own rows, short ones whose samples stay
// in the cache from the transform to the sink (they need no rows around
// them); for libjpeg, enough to keep every thread busy while the sink takes
// rows, long enough that the extra rows above and below stay a small part.
std::vector<Band> planBands(const Layout& layout, unsigned threads, bool ownRows) {
    const uint32_t imcuHeight = 8u * layout.maxV;
    const uint32_t imcuRows = divideUp(layout.height, imcuHeight);
    bool overlap = false;
    for (const FrameComponent& component : layout.components)
        overlap = overlap || component.v < layout.maxV;
    const uint32_t wanted = std::max(1u, threads * 3);
    uint32_t per = std::max(overlap ? 8u : 4u, divideUp(imcuRows, wanted));
    if (ownRows) per = std::max(1u, divideUp(OWN_BAND_ROWS, imcuHeight));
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
// With `acChecked` false, only the DC coefficients are looked at (the scans'
// codes bounded the AC ones already).
bool codable(const JBLOCK* blocks, const JCOEF* dc, uint32_t count, bool acChecked) {
    bool inRange = true;
    for (uint32_t b = 0; b < count; ++b) inRange &= unsigned(dc[b] + 1024) <= 2047u;
    if (!acChecked) return inRange;
    for (uint32_t b = 0; b < count; ++b) {
        const JCOEF* values = blocks[b];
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
                    sizeof(UINT16) * COEFFICIENTS);
        cinfo.quant_tbl_ptrs[c]->sent_table = FALSE;
        height[c] = divideUp(componentHeight(layout, size_t(c), band.height), DCTSIZE);
        paddedWidth[c] = divideUp(sources[size_t(c)].blocks->widthInBlocks, frame.h) * frame.h;
        paddedHeight[c] = divideUp(height[c], frame.v) * frame.v;
        arrays[c] = (*cinfo.mem->request_virt_barray)(common, JPOOL_IMAGE, FALSE, paddedWidth[c],
                                                      paddedHeight[c], JDIMENSION(frame.v));
    }
    jpeg_write_coefficients(&cinfo, arrays);
    for (int c = 0; c < count; ++c) {
        const ComponentSource& source = sources[size_t(c)];
        const uint32_t width = source.blocks->widthInBlocks;
        const uint32_t firstRow = band.firstImcuRow * layout.components[size_t(c)].v;
        for (uint32_t r = 0; r < paddedHeight[c]; ++r) {
            JBLOCKROW out = (*cinfo.mem->access_virt_barray)(common, arrays[c], r, 1, TRUE)[0];
            // Padding blocks are never shown; libjpeg makes its own for
            // the stream, but they are defined all the same.
            if (r >= height[c] || firstRow + r >= source.blocks->heightInBlocks) {
                std::memset(out, 0, sizeof(JBLOCK) * paddedWidth[c]);
                continue;
            }
            std::memcpy(out, source.blocks->row(firstRow + r), sizeof(JBLOCK) * width);
            const JCOEF* dc = source.blocks->dcRow(firstRow + r);
            for (uint32_t x = 0; x < width; ++x) out[x][0] = dc[x];
            std::memset(out + width, 0, sizeof(JBLOCK) * (paddedWidth[c] - width));
        }
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// `band`'s blocks as a sequential stream; false with `failure` set when
// they cannot be written.
bool bandStream(const Layout& layout, const std::vector<ComponentSource>& sources, const Band& band,
                J_COLOR_SPACE space, std::vector<uint8_t>& stream, std::string& failure) {
    BandEncoder encoder;
    const bool ok = encodeBand(encoder, layout, sources, band, space);
    const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(encoder.buffer, &std::free);
    if (ok)
        stream.assign(encoder.buffer, encoder.buffer + encoder.size);
    else
        failure = encoder.errors.message[0] != '\0' ? encoder.errors.message : "a band could not be written";
    return ok;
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

// Hands the rows `band` delivers to `sink`, 16 at a time, from the band's
// picture in `pixels`.
void handOver(const Band& band, const uint8_t* pixels, size_t stride, JpegRowSink& sink) {
    for (uint32_t done = 0; done < band.rows;) {
        const uint32_t rows = std::min<uint32_t>(16, band.rows - done);
        const uint8_t* decodedRows[16];
        for (uint32_t i = 0; i < rows; ++i) decodedRows[i] = pixels + (band.skip + done + i) * stride;
        sink.takeDecoded(band.top + band.skip + done, rows, decodedRows, stride);
        done += rows;
    }
}

// Makes each band's rows (written out and decoded by libjpeg) and hands them
// to `sink` in order.
// Helpers work on bands a few ahead of the one the sink waits for; the
// calling thread takes that one itself when no helper has started it. Once
// every band is written, the coefficients go (on the helper that wrote the
// last), while the rows are still being handed over.
ThreadedDecode deliverBands(const Layout& layout, const std::vector<ComponentSource>& sources,
                            const std::vector<Band>& bands, J_COLOR_SPACE space,
                            J_COLOR_SPACE output, int channels,
                            std::vector<ComponentBlocks>& coefficients, JpegRowSink& sink,
                            unsigned threads, std::string& error) {
    const uint32_t width = layout.width;
    const size_t stride = size_t(width) * size_t(channels);
    std::atomic<size_t> bandsWritten{0};
    struct Decoded {
        std::unique_ptr<uint8_t[]> pixels;  // left unset: every row is written before it is read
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
        std::unique_ptr<uint8_t[]> pixels;
        std::string failure;
        bool ok = false;
        try {
            const Band& band = bands[b];
            pixels.reset(new uint8_t[band.height * stride]);
            std::vector<uint8_t> stream;
            {
                struct Written {
                    std::atomic<size_t>& count;
                    size_t all;
                    std::vector<ComponentBlocks>& coefficients;
                    ~Written() {
                        if (++count == all) coefficients.clear();
                    }
                } written{bandsWritten, bands.size(), coefficients};
                ok = bandStream(layout, sources, band, space, stream, failure);
            }
            if (ok) {
                BandDecoder decoder;
                ok = decodeBand(decoder, stream, space, output, width, band.height, channels, pixels.get());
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
            const std::unique_ptr<uint8_t[]> pixels = std::move(decoded[b].pixels);
            const bool ok = decoded[b].ok;
            const std::string failure = decoded[b].failure;
            lock.unlock();
            if (!ok) {
                error = "a band of the picture could not be decoded (" + failure + ")";
                return ThreadedDecode::failed;
            }
            handOver(bands[b], pixels.get(), stride, sink);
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

// Whether a sequential stream can carry the blocks of `band`.
bool bandCodable(const Layout& layout, const std::vector<ComponentBlocks>& blocks, const Band& band) {
    const uint32_t imcuRows = divideUp(band.height, 8u * layout.maxV);
    for (size_t c = 0; c < blocks.size(); ++c) {
        const ComponentBlocks& plane = blocks[c];
        const uint32_t v = layout.components[c].v;
        const uint32_t end = std::min(plane.heightInBlocks, (band.firstImcuRow + imcuRows) * v);
        for (uint32_t y = band.firstImcuRow * v; y < end; ++y)
            if (!codable(plane.row(y), plane.dcRow(y), plane.widthInBlocks, true)) return false;
    }
    return true;
}

// The scans decoded a few rows of MCUs at a time, all together by our own
// code (ProgressiveRowDecoder) or a sequential one by libjpeg on a thread of
// its own (SequentialRowDecoder), each band made as soon as the rows it
// reads are done, on up to `threads` threads, and handed to the sink in
// order: the blocks of only a few rows of MCUs are ever held. Rows go to
// the sink before the last scan's data has been read, so damaged data found
// after them abandons the decode.
ThreadedDecode decodeInRows(std::span<const uint8_t> data, const Layout& layout, J_COLOR_SPACE space,
                            J_COLOR_SPACE output, int channels, JpegRowSink& sink, unsigned threads) {
    const std::vector<Band> bands = planBands(layout, 1, true);
    // More threads than bands would find nothing to do; a sequential scan
    // takes one of its own.
    if (!layout.progressive) threads = std::min(threads, SEQUENTIAL_MAX_THREADS);
    threads = unsigned(std::min<size_t>(threads, bands.size() + (layout.progressive ? 0 : 1)));
    if (!layout.progressive && threads < 2) return ThreadedDecode::declined;
    const uint32_t imcuHeight = 8u * layout.maxV;
    const size_t stride = size_t(layout.width) * size_t(channels);
    bool rowsOut = false;
    try {
        // Bands made ahead of the one the sink takes, each in a buffer of
        // its own; the blocks hold their rows of MCUs (one more above and
        // below for colour halved in height) and as many again for the
        // scans to run ahead.
        const unsigned ahead = std::max(1u, layout.progressive ? threads : threads - 1);
        const uint32_t per = divideUp(bands[0].skip + bands[0].rows, imcuHeight);
        std::vector<ComponentBlocks> blocks =
            makeComponentBlocks(layout, 2 * ahead * per + 2, !layout.progressive);
        std::vector<ComponentSource> sources(blocks.size());
        for (size_t c = 0; c < blocks.size(); ++c)
            sources[c] = {&blocks[c], layout.quantizers[layout.components[c].quantizerTable]};
        uint32_t tallest = 0;
        for (const Band& band : bands) tallest = std::max(tallest, band.height);
        std::vector<std::unique_ptr<uint8_t[]>> buffers(std::min<size_t>(ahead, bands.size()));
        for (std::unique_ptr<uint8_t[]>& buffer : buffers) buffer.reset(new uint8_t[size_t(tallest) * stride]);

        RowJobs jobs;
        for (const Band& band : bands) jobs.needs.push_back(divideUp(band.top + band.height, imcuHeight));
        jobs.run = [&](size_t b) {
            const Band& band = bands[b];
            uint8_t* pixels = buffers[b % buffers.size()].get();
            try {
                if (rowsFromBlocks(layout, sources, band.top + band.skip, band.rows, pixels + band.skip * stride,
                                   stride))
                    return true;
                // Blocks outside the range where our rows are libjpeg's: the
                // band goes through libjpeg, as in deliverBands, if a
                // sequential stream can carry its blocks.
                std::vector<uint8_t> stream;
                std::string failure;
                BandDecoder decoder;
                return bandCodable(layout, blocks, band) &&
                       bandStream(layout, sources, band, space, stream, failure) &&
                       decodeBand(decoder, stream, space, output, layout.width, band.height, channels, pixels);
            } catch (const std::exception&) {
                return false;
            }
        };
        auto deliver = [&](auto& decoder) {
            for (size_t b = 0; b < bands.size(); ++b) {
                if (!decoder.awaitJob(b))
                    return rowsOut ? ThreadedDecode::abandoned : ThreadedDecode::declined;
                rowsOut = true;
                handOver(bands[b], buffers[b % buffers.size()].get(), stride, sink);
                // The rows of MCUs before the next band's first (which counts
                // the row above it that colour halved in height reads).
                if (b + 1 < bands.size()) decoder.release(bands[b + 1].firstImcuRow);
            }
            return ThreadedDecode::decoded;
        };
        if (layout.progressive) {
            ProgressiveRowDecoder decoder(data, layout, blocks, std::move(jobs), ahead, threads);
            return deliver(decoder);
        }
        SequentialRowDecoder decoder(data, layout, blocks, std::move(jobs), ahead, threads);
        return deliver(decoder);
    } catch (const std::exception&) {
        return rowsOut ? ThreadedDecode::abandoned : ThreadedDecode::declined;
    }
}

}  // namespace

ThreadedDecode decodeJpegOnThreads(std::span<const uint8_t> data, const JpegRowsInfo& info,
                                   J_COLOR_SPACE source, J_COLOR_SPACE output, JpegRowSink& sink,
                                   unsigned threads, std::string& error) {
    const int channels = output == JCS_GRAYSCALE ? 1 : 3;
    try {
        // Step 1: the chains.
        const std::optional<Layout> layout = readLayout(data);
        if (!layout || layout->width != info.width || layout->height != info.height ||
            (layout->components.size() == 1) != (channels == 1))
            return ThreadedDecode::declined;
        if (layout->progressive ? !progressionComplete(*layout)
                                : !sequentialScanTaken(*layout) || threads < SEQUENTIAL_MIN_THREADS ||
                                      uint64_t(layout->width) * layout->height < SEQUENTIAL_PIXELS)
            return ThreadedDecode::declined;
        // Bands through libjpeg gain only for progressive pictures, only on
        // several threads and only for a large picture.
        const J_COLOR_SPACE space = layout->components.size() == 1 ? JCS_GRAYSCALE : source;
        const bool ownRows = rowsFromBlocksTaken(*layout, space, output);
        if (!ownRows && (!layout->progressive || threads < 2 ||
                         uint64_t(layout->width) * layout->height < LIBJPEG_BANDS_PIXELS))
            return ThreadedDecode::declined;
        for (const FrameComponent& component : layout->components)
            if (!layout->quantizerDefined[component.quantizerTable]) return ThreadedDecode::declined;
        int blocksInMcu = 0;
        for (const FrameComponent& component : layout->components) blocksInMcu += component.h * component.v;
        if (layout->components.size() > 1 && blocksInMcu > C_MAX_BLOCKS_IN_MCU) return ThreadedDecode::declined;
        if (ownRows) return decodeInRows(data, *layout, space, output, channels, sink, threads);
        std::vector<ComponentBlocks> coefficients = makeComponentBlocks(*layout);
        const size_t count = layout->components.size();
        std::vector<ComponentSource> sources(count);
        for (size_t c = 0; c < count; ++c)
            sources[c] = {&coefficients[c], layout->quantizers[layout->components[c].quantizerTable]};
        int acBits = 0;
        if (!decodeProgressiveScans(data, *layout, threads, coefficients, &acBits))
            return ThreadedDecode::declined;

        // Step 2: every block must fit a sequential stream, so that writing
        // the bands out cannot fail once rows go to the sink.
        struct BlocksToCheck {
            const JBLOCK* first;
            const JCOEF* dc;
            uint32_t count;
        };
        std::vector<BlocksToCheck> checks;
        constexpr uint32_t ROWS_PER_CHECK = 32;
        for (ComponentBlocks& blocks : coefficients)
            for (uint32_t r = 0; r < blocks.heightInBlocks; r += ROWS_PER_CHECK)
                checks.push_back({blocks.row(r), blocks.dcRow(r),
                                  std::min(ROWS_PER_CHECK, blocks.heightInBlocks - r) * blocks.widthInBlocks});
        // AC magnitudes below 2^10 are all codable.
        const bool acChecked = acBits > 10;
        std::atomic<bool> allCodable{true};
        runOnThreads(checks.size(), acChecked ? threads : 1, [&](size_t c) {
            if (!codable(checks[c].first, checks[c].dc, checks[c].count, acChecked)) allCodable = false;
        });
        if (!allCodable) return ThreadedDecode::declined;

        // Step 3: the bands made and handed over in order.
        return deliverBands(*layout, sources, planBands(*layout, threads, false), space, output,
                            channels, coefficients, sink, threads, error);
    } catch (const std::exception&) {
        // Memory ran out before any row went to the sink.
        return ThreadedDecode::declined;
    }
}

}  // namespace picarta
