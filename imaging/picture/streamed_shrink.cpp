// The area average of rows as they are decoded.
//
// Every term of the rule is an integer added to one destination sum, so the
// sums come out the same in whatever order the source pixels are added, and
// integer products distribute over sums: the rows wholly inside one
// destination line are summed plainly per pixel (16-bit vector adds) and
// weighed in once, exactly as the resample of a whole picture does. Decoded
// rows come from the top, so here the destination lines fill from the top
// down. "Along" is the axis the rows advance on (the rows of the picture, or
// the columns of the turned picture), "across" the axis within a row.

#include "streamed_shrink.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "area_plan.h"
#include "jpeg_decoder.h"
#include "jpeg_rows.h"
#include "picture_limits.h"
#include "png_rows.h"

namespace picarta {

StreamedAreaAverage::StreamedAreaAverage(uint32_t width, uint32_t height, uint32_t channels,
                                         bool turn, RasterImage& dest)
    : width_(width), height_(height), channels_(channels), turn_(turn), dest_(dest) {
    // The factors of the resample of the picture as it stands after the
    // turn: turned, its width is our height.
    const uint32_t sourceWidth = turn ? height : width;
    const uint32_t sourceHeight = turn ? width : height;
    const float xs = float(sourceWidth) / float(dest.width);
    const float ys = float(sourceHeight) / float(dest.height);
    divisor_ = int64_t(std::trunc(double(xs) * double(ys) * 1000.0));

    // Unturned, the rows run along the picture's rows, from the bottom, and
    // across its columns. Turned, a row from the bottom is a column of the
    // turned picture, counted from its left, and the pixel at position p of
    // a row is on the turned picture's row width - 1 - p from the bottom.
    newAlong_ = turn ? dest.width : dest.height;
    newAcross_ = turn ? dest.height : dest.width;
    alongSplit_ = area::areaPlan(height, turn ? xs : ys, newAlong_).split;
    const area::AreaPlan across = area::areaPlan(width, turn ? ys : xs, newAcross_);

    uint32_t i = 0;
    while (i < width) {
        const uint32_t target = across.dest[i];
        const uint32_t runBegin = i;
        while (i < width && across.dest[i] == target && across.split[i] < 0) ++i;
        const uint32_t runEnd = i;
        int64_t passed = -1;
        if (i < width && across.dest[i] == target) {
            passed = across.split[i];
            ++i;
        }
        Segment segment{runBegin, runEnd, runEnd, passed, size_t(target) * channels,
                        size_t(std::min(target + 1, newAcross_)) * channels};
        if (turn) {
            segment.begin = width - runEnd;
            segment.end = width - runBegin;
            segment.splitAt = width - 1 - runEnd;
        }
        segments_.push_back(segment);
    }

    current_.assign(channels * (size_t(newAcross_) + 1), 0);
    below_.assign(current_.size(), 0);
    pending_.assign(size_t(width) * channels, 0);
    // The rows above the last split add to the line after that many splits.
    level_ = std::count_if(alongSplit_.begin(), alongSplit_.end(), [](int32_t s) { return s >= 0; });
}

// Adds one row's values to the accumulators: a source row split between
// `into` and `intoNext` by its along split, or (along = -1) values that go
// to `into` whole, a source row or the plain sums of several.
template <uint32_t CHANNELS, typename Value>
void StreamedAreaAverage::addLine(const Value* values, int64_t along, int64_t* into,
                                  int64_t* intoNext) const {
    for (const Segment& segment : segments_) {
        int64_t run[CHANNELS] = {};
        const Value* v = values + size_t(segment.begin) * CHANNELS;
        for (uint32_t p = segment.begin; p < segment.end; ++p, v += CHANNELS)
            for (uint32_t k = 0; k < CHANNELS; ++k) run[k] += v[k];
        int64_t* h = into + segment.here;
        const int64_t w = segment.passed;
        if (along < 0) {
            for (uint32_t k = 0; k < CHANNELS; ++k) h[k] += 1000 * run[k];
            if (w >= 0) {
                const Value* s = values + size_t(segment.splitAt) * CHANNELS;
                int64_t* r = into + segment.next;
                for (uint32_t k = 0; k < CHANNELS; ++k) {
                    const int64_t c = s[k];
                    h[k] += (1000 - w) * c;
                    r[k] += w * c;
                }
            }
        } else {
            int64_t* nh = intoNext + segment.here;
            for (uint32_t k = 0; k < CHANNELS; ++k) {
                h[k] += (1000 - along) * run[k];
                nh[k] += along * run[k];
            }
            if (w >= 0) {
                const Value* s = values + size_t(segment.splitAt) * CHANNELS;
                int64_t* r = into + segment.next;
                int64_t* nr = intoNext + segment.next;
                for (uint32_t k = 0; k < CHANNELS; ++k) {
                    const int64_t c = s[k];
                    h[k] += c * (1000 - w) * (1000 - along) / 1000;
                    r[k] += c * w * (1000 - along) / 1000;
                    nh[k] += c * (1000 - w) * along / 1000;
                    nr[k] += c * w * along / 1000;
                }
            }
        }
    }
}

void StreamedAreaAverage::addLine(const uint8_t* values, int64_t along, int64_t* into,
                                  int64_t* intoNext) const {
    if (channels_ == 1)
        addLine<1>(values, along, into, intoNext);
    else
        addLine<3>(values, along, into, intoNext);
}

void StreamedAreaAverage::weighPending() {
    if (pendingRows_ == 0) return;
    if (channels_ == 1)
        addLine<1>(pending_.data(), -1, current_.data(), nullptr);
    else
        addLine<3>(pending_.data(), -1, current_.data(), nullptr);
    std::fill(pending_.begin(), pending_.end(), uint16_t(0));
    pendingRows_ = 0;
}

// Writes destination line `level` from current_; lines past the edge (the
// spill of a closing bound beyond it) are dropped.
void StreamedAreaAverage::emit(int64_t level) {
    if (level < 0 || level >= int64_t(newAlong_)) return;
    const uint32_t line = uint32_t(level);
    const size_t grey = channels_ == 1 ? 0 : 1;  // a grey sum serves all three
    for (uint32_t i = 0; i < newAcross_; ++i) {
        // Unturned a line is a destination row (from the bottom), turned a
        // destination column; rows are stored top first.
        uint8_t* out = turn_ ? dest_.row(dest_.height - 1 - i) + size_t(line) * 3
                             : dest_.row(dest_.height - 1 - line) + size_t(i) * 3;
        const int64_t* sums = current_.data() + size_t(i) * channels_;
        for (size_t k = 0; k < 3; ++k)
            out[k] = uint8_t(std::min<int64_t>(sums[k * grey] / divisor_, 255));
    }
}

void StreamedAreaAverage::addRow(const uint8_t* row) {
    const int64_t along = alongSplit_[height_ - 1 - nextRow_];
    ++nextRow_;
    if (along < 0) {
        // The row lies wholly in the current destination line.
        if (pendingRows_ == area::MAX_PENDING_ROWS) weighPending();
        area::addRow(pending_.data(), row, pending_.size());
        ++pendingRows_;
        return;
    }
    // The row closes the line below the current one and passes its share on
    // to the current one, which is then complete.
    weighPending();
    addLine(row, along, below_.data(), current_.data());
    emit(level_);
    current_.swap(below_);
    std::fill(below_.begin(), below_.end(), 0);
    --level_;
}

void StreamedAreaAverage::finish() {
    weighPending();
    emit(level_);
}

namespace {

// The shrink under way: the plan's target checked, the small picture and the
// averager made. Shared by the JPEG and the PNG rows.
struct Shrink {
    RasterImage shrunk;
    std::optional<StreamedAreaAverage> averager;
    bool turn = false;

    bool start(const ShrinkPlanner& plan, uint32_t sourceWidth, uint32_t sourceHeight,
               uint32_t channels, std::string& error) {
        ShrinkTarget target;
        if (!plan(sourceWidth, sourceHeight, target)) return false;
        const uint32_t width = target.turn ? sourceHeight : sourceWidth;
        const uint32_t height = target.turn ? sourceWidth : sourceHeight;
        if (target.width == 0 || target.height == 0 || target.width >= width ||
            target.height >= height) {
            error = "not an area-averaging shrink";
            return false;
        }
        // The whole picture, raised to 24 bits, would have to fit.
        size_t bytes = 0;
        if (!checkedImageBytes(sourceWidth, sourceHeight, 3, bytes)) {
            error = "picture size " + std::to_string(sourceWidth) + " x " +
                    std::to_string(sourceHeight) + " is empty or over the limit";
            return false;
        }
        if (!allocateRaster(shrunk, target.width, target.height, 24, false, error)) return false;
        turn = target.turn;
        averager.emplace(sourceWidth, sourceHeight, channels, target.turn, shrunk);
        return true;
    }
    // The source's resolution, turned with the picture.
    void setResolution(uint32_t xDpi, uint32_t yDpi) {
        shrunk.xDpi = turn ? yDpi : xDpi;
        shrunk.yDpi = turn ? xDpi : yDpi;
    }
};

class JpegShrinkSink final : public JpegRowSink {
public:
    explicit JpegShrinkSink(const ShrinkPlanner& plan) : plan_(plan) {}

    bool begin(const JpegRowsInfo& info, std::string& error) override {
        try {
            const uint32_t channels = info.grey ? 1 : 3;
            if (!shrink.start(plan_, info.width, info.height, channels, error)) return false;
            shrink.setResolution(info.xDpi, info.yDpi);
            stride_ = size_t(info.width) * channels;
            strip_.resize(16 * stride_);
            return true;
        } catch (const std::exception& e) {
            // The ordinary path meets the same failure and reports it.
            error = e.what();
            return false;
        }
    }
    void place(uint32_t, uint32_t count, uint8_t** rows) override {
        for (uint32_t i = 0; i < count; ++i) rows[i] = strip_.data() + i * stride_;
    }
    void take(uint32_t, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) shrink.averager->addRow(strip_.data() + i * stride_);
    }
    void takeDecoded(uint32_t, uint32_t count, const uint8_t* const* rows, size_t) override {
        for (uint32_t i = 0; i < count; ++i) shrink.averager->addRow(rows[i]);
    }

    Shrink shrink;

private:
    const ShrinkPlanner& plan_;
    size_t stride_ = 0;
    std::vector<uint8_t> strip_;  // the rows of one decoder call
};

class PngShrinkConsumer final : public PngRowConsumer {
public:
    explicit PngShrinkConsumer(const ShrinkPlanner& plan) : plan_(plan) {}

    bool begin(const RasterImage& layout, uint32_t height, std::string& error) override {
        try {
            indexed_ = layout.bpp != 24;
            uint32_t channels = 3;
            if (indexed_) {
                // IncreaseBpp's colours: an index past the palette takes its
                // last entry. A palette of greys needs one value a pixel.
                bool grey = true;
                for (const PaletteEntry& entry : layout.palette)
                    grey = grey && entry.r == entry.g && entry.g == entry.b;
                channels = grey ? 1 : 3;
                for (size_t i = 0; i < 256; ++i) {
                    const PaletteEntry& entry = layout.palette[std::min(i, layout.palette.size() - 1)];
                    colours_[3 * i] = entry.r;
                    colours_[3 * i + 1] = entry.g;
                    colours_[3 * i + 2] = entry.b;
                }
                row_.resize(size_t(layout.width) * channels);
            }
            channels_ = channels;
            return shrink.start(plan_, layout.width, height, channels, error);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }
    void take(uint32_t, const uint8_t* row) override {
        if (!indexed_) {
            shrink.averager->addRow(row);
            return;
        }
        const size_t width = row_.size() / channels_;
        if (channels_ == 1) {
            for (size_t x = 0; x < width; ++x) row_[x] = colours_[3 * size_t(row[x])];
        } else {
            for (size_t x = 0; x < width; ++x)
                for (size_t k = 0; k < 3; ++k) row_[3 * x + k] = colours_[3 * size_t(row[x]) + k];
        }
        shrink.averager->addRow(row_.data());
    }

    Shrink shrink;

private:
    const ShrinkPlanner& plan_;
    bool indexed_ = false;
    uint32_t channels_ = 3;
    uint8_t colours_[3 * 256] = {};
    std::vector<uint8_t> row_;  // an indexed row in colours
};

}  // namespace

bool shrinkJpegStreamed(std::span<const uint8_t> data, const ShrinkPlanner& plan,
                        RasterImage& out, std::string& error, unsigned threads) {
    error.clear();
    JpegShrinkSink sink(plan);
    if (!decodeJpegRows(data, sink, error, threads)) return false;
    sink.shrink.averager->finish();
    sink.shrink.averager.reset();
    out = std::move(sink.shrink.shrunk);
    out.damage = std::move(sink.damage);
    return true;
}

bool shrinkPngStreamed(std::span<const uint8_t> data, const ShrinkPlanner& plan,
                       RasterImage& out, std::string& error) {
    error.clear();
    PngShrinkConsumer consumer(plan);
    uint32_t xDpi = 96, yDpi = 96;
    if (!decodePngRows(data, consumer, xDpi, yDpi, error)) return false;
    consumer.shrink.averager->finish();
    consumer.shrink.averager.reset();
    consumer.shrink.setResolution(xDpi, yDpi);
    out = std::move(consumer.shrink.shrunk);
    return true;
}

}  // namespace picarta
