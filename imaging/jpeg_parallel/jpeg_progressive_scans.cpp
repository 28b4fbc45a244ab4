#include "jpeg_progressive_scans.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "system_memory.h"

namespace picarta {

namespace {

// The per-block steps are lambdas; inlined into the scan's loop, the bit
// reader's state stays in registers.
#define INLINE __attribute__((always_inline))

// Codes up to this long are looked up at once; longer ones are counted out.
constexpr int FAST_BITS = 9;

struct HuffmanTable {
    bool usable = false;  // a table libjpeg would build
    // Per FAST_BITS-bit prefix: length << 8 | symbol, 0 for a longer code.
    uint16_t fast[1 << FAST_BITS] = {};
    int32_t maxCode[17] = {};     // the largest code of each length, -1: none
    int32_t firstIndex[17] = {};  // symbols[firstIndex[l] + code] for a code of length l
    uint8_t symbols[256] = {};
};

// Builds a table from its DHT counts and symbols (at most 256). A scan
// cannot use it where libjpeg would refuse it: codes that do not fit their
// lengths (no code may be all ones), a DC difference of more than 15 bits,
// no symbol at all.
void buildTable(const uint8_t* counts, const uint8_t* symbols, int total, bool dc, HuffmanTable& table) {
    table = HuffmanTable{};
    if (total == 0) return;
    std::memcpy(table.symbols, symbols, size_t(total));
    if (dc)
        for (int i = 0; i < total; ++i)
            if (symbols[i] > 15) return;
    int32_t code = 0;
    int index = 0;
    for (int l = 1; l <= 16; ++l) {
        const int count = counts[l - 1];
        table.firstIndex[l] = index - code;
        table.maxCode[l] = count > 0 ? code + count - 1 : -1;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            // Checked before the code is used: the last of each length must
            // leave the all-ones code free.
            if (code + 1 >= (1 << l)) return;
            if (l <= FAST_BITS) {
                const int spread = FAST_BITS - l;
                for (int fill = 0; fill < (1 << spread); ++fill)
                    table.fast[(code << spread) | fill] = uint16_t(l << 8 | table.symbols[index]);
            }
        }
        code <<= 1;
    }
    table.usable = true;
}

using SharedTable = std::shared_ptr<const HuffmanTable>;

// A DHT segment's tables.
bool readHuffmanTables(const uint8_t* body, size_t length, SharedTable (&dc)[4], SharedTable (&ac)[4]) {
    while (length > 0) {
        if (length < 17) return false;
        const int tableClass = body[0] >> 4, number = body[0] & 15;
        if (tableClass > 1 || number > 3) return false;
        size_t total = 0;
        for (int l = 0; l < 16; ++l) total += body[1 + l];
        if (total > 256 || length < 17 + total) return false;
        auto table = std::make_shared<HuffmanTable>();
        buildTable(body + 1, body + 17, int(total), tableClass == 0, *table);
        (tableClass == 0 ? dc[number] : ac[number]) = std::move(table);
        body += 17 + total;
        length -= 17 + total;
    }
    return true;
}

// The bits of one scan's entropy-coded data, most significant first, with
// stuffed zero bytes taken out. Past the data (a marker, or its end) it
// feeds zero bits and counts them, so that a decode that used any of them
// can be told apart.
class BitReader {
public:
    BitReader(const uint8_t* begin, const uint8_t* end) : p_(begin), end_(end) {}

    // At least 57 bits in the buffer.
    void fill() {
        if (!atMarker_ && end_ - p_ >= 8) {
            uint64_t word;
            std::memcpy(&word, p_, 8);
            word = __builtin_bswap64(word);
            const uint64_t inverted = ~word;
            // No 0xFF among the eight bytes: as many as fit go in at once.
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                const int take = (64 - bits_) >> 3;
                const int after = bits_ + 8 * take;
                const uint64_t kept = after == 64 ? ~0ull : ~(~0ull >> after);
                acc_ |= (word >> bits_) & kept;
                bits_ = after;
                p_ += take;
                return;
            }
        }
        while (bits_ <= 56) {
            uint64_t byte = 0;
            if (!atMarker_ && p_ < end_) {
                byte = *p_;
                if (byte != 0xFF) {
                    ++p_;
                } else if (end_ - p_ >= 2 && p_[1] == 0x00) {
                    p_ += 2;
                } else {
                    atMarker_ = true;
                    byte = 0;
                    padded_ += 8;
                }
            } else {
                padded_ += 8;
            }
            acc_ |= byte << (56 - bits_);
            bits_ += 8;
        }
    }
    void ensure(int n) {
        if (bits_ < n) fill();
    }
    uint32_t peek(int n) const { return uint32_t(acc_ >> (64 - n)); }
    void skip(int n) {
        acc_ <<= n;
        bits_ -= n;
    }
    // n from 1 to 32, with ensure()d bits.
    int take(int n) {
        const int value = int(peek(n));
        skip(n);
        return value;
    }
    int bit() {
        ensure(1);
        return take(1);
    }
    // Whether any bit handed out lay past the data.
    bool overrun() const { return bits_ < padded_; }

    // At the end of a scan: likewise only padding left, and nothing but fill
    // bytes before the marker that ends the data. libjpeg warns of any other
    // byte left there ("extraneous bytes before marker"), though it decodes
    // the same coefficients.
    bool usedUp() { return onlyPaddingLeft() && p_ >= end_; }

    // At the end of a restart interval: only the last byte's padding may be
    // left, then the marker RSTn must follow (after fill bytes).
    bool restart(int n) {
        if (!onlyPaddingLeft()) return false;
        if (p_ >= end_ || *p_ != 0xD0 + n) return false;
        ++p_;
        acc_ = 0;
        bits_ = 0;
        padded_ = 0;
        atMarker_ = false;
        return true;
    }

private:
    // No whole byte of data left unread but fill bytes, which it passes.
    bool onlyPaddingLeft() {
        if (bits_ - padded_ >= 8) return false;
        while (p_ < end_ && *p_ == 0xFF) ++p_;
        return true;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t acc_ = 0;
    int bits_ = 0;
    int padded_ = 0;
    bool atMarker_ = false;
};

// The next symbol by `table`; -1 for a code the table does not have. Needs
// 16 bits ensure()d.
inline int decodeSymbol(BitReader& reader, const HuffmanTable& table) {
    const uint16_t entry = table.fast[reader.peek(FAST_BITS)];
    if (entry != 0) {
        reader.skip(entry >> 8);
        return entry & 0xFF;
    }
    const int32_t bits16 = int32_t(reader.peek(16));
    for (int l = FAST_BITS + 1; l <= 16; ++l) {
        const int32_t code = bits16 >> (16 - l);
        if (code <= table.maxCode[l]) {
            reader.skip(l);
            return table.symbols[table.firstIndex[l] + code];
        }
    }
    return -1;
}

// The signed value of the `s` bits that follow a symbol of size s (1..15).
inline int receiveExtend(BitReader& reader, int s) {
    const int value = reader.take(s);
    return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value;
}

inline JCOEF shifted(int value, int al) { return JCOEF(int(unsigned(value) << al)); }

// What a scan's decode changes as it goes; a local of the scan's loop, so
// that the compiler can keep it in registers.
struct ScanState {
    BitReader reader;
    int predictions[FRAME_COMPONENTS_TAKEN] = {};
    unsigned endOfBands = 0;  // EOBRUN: blocks left with nothing more in this scan
};

// Coefficients k <= 63 from `from` on (zigzag), as bits.
inline uint64_t fromOn(int from) { return from >= 64 ? 0 : ~0ull << from; }
inline uint64_t below(int end) { return end >= 64 ? ~0ull : (1ull << end) - 1; }

// Per block of one component, which of its AC coefficients (zigzag bits)
// the scans decoded so far left nonzero: what a refinement scan needs to
// know of each coefficient, without reading the blocks.
using NonzeroMasks = std::unique_ptr<uint64_t[], ComponentBlocks::Free>;

// How far each scan has come, in rows of its MCUs, so that a scan can
// follow the one before it in its chain row by row on another thread. (A
// mutex and condition per scan rather than std::atomic::wait, which the
// MinGW build's library can leave waiting after a notify.)
class ScanProgress {
public:
    static constexpr uint32_t DONE = UINT32_MAX - 1, FAILED = UINT32_MAX;

    explicit ScanProgress(size_t scans) : scans_(std::make_unique<Slot[]>(scans)) {}
    void publish(int scan, uint32_t rows) {
        Slot& of = scans_[size_t(scan)];
        of.rows.store(rows, std::memory_order_release);
        // Under the lock, so that a scan about to wait cannot miss it.
        std::lock_guard lock(of.mutex);
        of.changed.notify_all();
    }
    // Waits until `scan` has done `rows` rows (DONE: all of them); false
    // when it failed (or a scan it followed did).
    bool await(int scan, uint32_t rows) {
        Slot& of = scans_[size_t(scan)];
        uint32_t now = of.rows.load(std::memory_order_acquire);
        if (now < rows) {
            std::unique_lock lock(of.mutex);
            of.changed.wait(lock, [&] { return (now = of.rows.load(std::memory_order_acquire)) >= rows; });
        }
        return now != FAILED;
    }

private:
    struct Slot {
        std::atomic<uint32_t> rows{0};
        std::mutex mutex;
        std::condition_variable changed;
    };
    std::unique_ptr<Slot[]> scans_;
};

// One scan's decode, with what the stream defined before it.
struct ScanPlan {
    SharedTable dc[4], ac[4];
    unsigned restartInterval = 0;
    int chain = -1;
    int follows = -1;        // the scan before it in its chain
    bool rowByRow = false;   // with the same components: it may follow row by row
};

// Where a scan's decode stands between rows, when it goes a few rows at a
// time.
struct ScanCursor {
    ScanState state;
    uint64_t mcu = 0;   // MCUs done
    uint32_t row = 0;   // rows of MCUs done
    unsigned left = 0;  // MCUs left in the restart interval
    int nextRestart = 0;
};

// The fields up to dataEnd say what the scan is decoded from and into (each
// named where a decoder is made); the rest is the decode's own state.
struct ScanDecoder {
    const Layout& layout;
    const Scan& scan;
    const ScanPlan& plan;
    int index;
    std::vector<ComponentBlocks>& blocks;
    std::vector<NonzeroMasks>& masks;  // the chain's, per component
    ScanProgress* progress;  // null: whoever drives the scans orders them (ProgressiveRowDecoder)
    const uint8_t* dataBegin;
    const uint8_t* dataEnd;
    ScanCursor cursor{.state = ScanState{BitReader(dataBegin, dataEnd)}, .left = plan.restartInterval};
    uint32_t rowLimit = UINT32_MAX;  // decode() stops before this row
    int largestSize = 0;  // of the AC values a first scan brought

    // Calls startRow(row) and then mcu(state) for each MCU of the row, for
    // the scan's rows from the cursor up to rowLimit, `perRow` MCUs in a row
    // of the `count`, with the restart markers between intervals, each row
    // once the scan it follows is done with it; false when one fails or
    // uses bits past the data.
    template <class StartRow, class Mcu>
    bool forEachMcu(uint64_t count, uint64_t perRow, StartRow startRow, Mcu mcu) {
        if (progress && plan.follows >= 0 && !plan.rowByRow &&
            !progress->await(plan.follows, ScanProgress::DONE))
            return false;
        // Locals, so that the compiler can keep them in registers.
        ScanState state = cursor.state;
        const unsigned restartInterval = plan.restartInterval;
        unsigned left = cursor.left;
        int next = cursor.nextRestart;
        uint64_t i = cursor.mcu, inRow = 0;
        uint32_t row = cursor.row;
        bool ok = true;
        for (; i < count; ++i) {
            if (inRow == 0) {
                if (row >= rowLimit) break;
                if (progress && plan.follows >= 0 && plan.rowByRow &&
                    !progress->await(plan.follows, row + 1)) {
                    ok = false;
                    break;
                }
                startRow(row);
            }
            if (restartInterval != 0) {
                if (left == 0) {
                    if (!state.reader.restart(next)) {
                        ok = false;
                        break;
                    }
                    next = (next + 1) & 7;
                    left = restartInterval;
                    std::memset(state.predictions, 0, sizeof state.predictions);
                    state.endOfBands = 0;
                }
                --left;
            }
            if (!mcu(state) || state.reader.overrun()) {
                ok = false;
                break;
            }
            if (++inRow == perRow) {
                inRow = 0;
                ++row;
                if (progress) progress->publish(index, row);
            }
        }
        if (ok && i == count && !state.reader.usedUp()) ok = false;
        cursor = ScanCursor{state, i, row, left, next};
        return ok;
    }

    // dc(state, n, coefficient) for the DC coefficients of a scan's blocks:
    // of one component, row by row; of several, MCU by MCU, each
    // component's blocks of the MCU row by row (n: the component's place in
    // the scan).
    template <class Dc>
    bool forEachDc(Dc dc) {
        if (scan.components.size() == 1) {
            ComponentBlocks& plane = blocks[size_t(scan.components[0])];
            JCOEF* coefficient = nullptr;
            return forEachMcu(
                uint64_t(plane.widthInBlocks) * plane.heightInBlocks, plane.widthInBlocks,
                [&](uint32_t row) { coefficient = plane.dcRow(row); },
                [&](ScanState& state) INLINE { return dc(state, 0, *coefficient++); });
        }
        const uint32_t across = divideUp(layout.width, 8u * layout.maxH);
        const uint32_t down = divideUp(layout.height, 8u * layout.maxV);
        JCOEF unused = 0;
        uint32_t mx = 0;
        // Each component's rows of DC coefficients in the MCU row (null
        // below the component's last).
        JCOEF* rows[FRAME_COMPONENTS_TAKEN][4] = {};
        return forEachMcu(
            uint64_t(across) * down, across,
            [&](uint32_t my) {
                mx = 0;
                for (size_t n = 0; n < scan.components.size(); ++n) {
                    const FrameComponent& frame = layout.components[size_t(scan.components[n])];
                    ComponentBlocks& plane = blocks[size_t(scan.components[n])];
                    for (uint32_t v = 0; v < frame.v; ++v) {
                        const uint32_t y = my * frame.v + v;
                        rows[n][v] = y < plane.heightInBlocks ? plane.dcRow(y) : nullptr;
                    }
                }
            },
            [&](ScanState& state) INLINE {
                for (size_t n = 0; n < scan.components.size(); ++n) {
                    const FrameComponent& frame = layout.components[size_t(scan.components[n])];
                    const uint32_t width = blocks[size_t(scan.components[n])].widthInBlocks;
                    for (uint32_t v = 0; v < frame.v; ++v) {
                        JCOEF* row = rows[n][v];
                        for (uint32_t h = 0; h < frame.h; ++h) {
                            const uint32_t x = mx * frame.h + h;
                            if (!dc(state, int(n), row != nullptr && x < width ? row[x] : unused)) return false;
                        }
                    }
                }
                ++mx;
                return true;
            });
    }

    // block(state, block, mask) for the blocks of an AC scan (of one
    // component), row by row.
    template <class Block>
    bool forEachAcBlock(Block block) {
        const int c = scan.components[0];
        ComponentBlocks& plane = blocks[size_t(c)];
        const size_t count = size_t(plane.widthInBlocks) * plane.heightInBlocks;
        uint64_t* const masksOf = masks[size_t(c)].get();
        uint64_t* mask = nullptr;
        JBLOCK* next = nullptr;
        return forEachMcu(
            count, plane.widthInBlocks,
            [&](uint32_t row) {
                next = plane.row(row);
                mask = masksOf + plane.place(row);
            },
            [&](ScanState& state) INLINE { return block(state, *next++, *mask++); });
    }

    bool dcFirst() {
        const int al = scan.al;
        return forEachDc([&](ScanState& state, int n, JCOEF& coefficient) INLINE {
            BitReader& reader = state.reader;
            const HuffmanTable& table = *plan.dc[scan.dcTables[size_t(n)]];
            reader.ensure(32);
            const int s = decodeSymbol(reader, table);
            if (s < 0) return false;
            int& prediction = state.predictions[n];
            // libjpeg refuses a DC value an int does not hold ("DCT
            // coefficient out of range").
            if (s != 0 && __builtin_add_overflow(prediction, receiveExtend(reader, s), &prediction)) return false;
            coefficient = shifted(prediction, al);
            return true;
        });
    }

    bool dcRefine() {
        const JCOEF bit = JCOEF(1 << scan.al);
        return forEachDc([&](ScanState& state, int, JCOEF& coefficient) INLINE {
            if (state.reader.bit()) coefficient = JCOEF(coefficient | bit);
            return true;
        });
    }

    bool acFirst() {
        const HuffmanTable& table = *plan.ac[scan.acTables[0]];
        const int ss = scan.ss, se = scan.se, al = scan.al;
        int largest = 0;
        const bool decoded = forEachAcBlock([&](ScanState& state, JBLOCK& block, uint64_t& mask) INLINE {
            if (state.endOfBands > 0) {
                --state.endOfBands;
                return true;
            }
            BitReader& reader = state.reader;
            for (int k = ss; k <= se;) {
                reader.ensure(32);
                const int rs = decodeSymbol(reader, table);
                if (rs < 0) return false;
                const int r = rs >> 4, s = rs & 15;
                if (s != 0) {
                    k += r;
                    if (k > se) return false;
                    largest = std::max(largest, s);
                    const JCOEF value = shifted(receiveExtend(reader, s), al);
                    block[NATURAL_ORDER[k]] = value;
                    if (value != 0) mask |= 1ull << k;
                    ++k;
                } else if (r == 15) {
                    k += 16;
                } else {
                    state.endOfBands = (1u << r) - 1;
                    if (r != 0) state.endOfBands += unsigned(reader.take(r));
                    break;
                }
            }
            return true;
        });
        largestSize = std::max(largestSize, largest);
        return decoded;
    }

    bool acRefine() {
        const HuffmanTable& table = *plan.ac[scan.acTables[0]];
        const int ss = scan.ss, se = scan.se;
        const int plus = 1 << scan.al, minus = -plus;
        const uint64_t band = fromOn(ss) & below(se + 1);
        return forEachAcBlock([&](ScanState& state, JBLOCK& block, uint64_t& mask) INLINE {
            BitReader& reader = state.reader;
            // The coefficients already nonzero among `which` get their
            // correction bits, in zigzag order.
            auto correct = [&](uint64_t which) INLINE {
                for (; which != 0; which &= which - 1) {
                    JCOEF& coefficient = block[NATURAL_ORDER[std::countr_zero(which)]];
                    if (reader.bit() && (coefficient & plus) == 0)
                        coefficient = JCOEF(coefficient + (coefficient >= 0 ? plus : minus));
                }
            };
            int k = ss;
            if (state.endOfBands == 0) {
                for (; k <= se; ++k) {
                    reader.ensure(32);
                    const int rs = decodeSymbol(reader, table);
                    if (rs < 0) return false;
                    const int r = rs >> 4;
                    int s = rs & 15;
                    if (s != 0) {
                        if (s != 1) return false;
                        s = reader.take(1) ? plus : minus;
                    } else if (r != 15) {
                        state.endOfBands = 1u << r;
                        if (r != 0) state.endOfBands += unsigned(reader.take(r));
                        break;
                    }
                    // Past r coefficients still zero, correcting the nonzero
                    // ones on the way, to the next zero one: the new value's
                    // place (or, after 15 zeros, the 16th).
                    uint64_t zeros = ~mask & band & fromOn(k);
                    for (int i = 0; i < r && zeros != 0; ++i) zeros &= zeros - 1;
                    const int target = zeros != 0 ? std::countr_zero(zeros) : se + 1;
                    correct(mask & band & fromOn(k) & below(target));
                    k = target;
                    if (s != 0) {
                        if (k > se) return false;
                        block[NATURAL_ORDER[k]] = JCOEF(s);
                        mask |= 1ull << k;
                    }
                }
            }
            if (state.endOfBands > 0) {
                correct(mask & band & fromOn(k));
                --state.endOfBands;
            }
            return true;
        });
    }

    bool decode() {
        for (size_t n = 0; n < scan.components.size(); ++n) {
            if (scan.dcTables[n] > 3 || scan.acTables[n] > 3) return false;
            const SharedTable& dc = plan.dc[scan.dcTables[n]];
            const SharedTable& ac = plan.ac[scan.acTables[n]];
            if (scan.ss == 0 && scan.ah == 0 && (!dc || !dc->usable)) return false;
            if (scan.ss > 0 && (!ac || !ac->usable)) return false;
        }
        if (scan.ss == 0) return scan.ah == 0 ? dcFirst() : dcRefine();
        return scan.ah == 0 ? acFirst() : acRefine();
    }
};

uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

std::vector<ComponentBlocks> makeComponentBlocks(const Layout& layout, uint32_t ringMcuRows,
                                                 bool wholeMcus) {
    std::vector<ComponentBlocks> planes(layout.components.size());
    for (size_t c = 0; c < planes.size(); ++c) {
        ComponentBlocks& plane = planes[c];
        const FrameComponent& component = layout.components[c];
        plane.widthInBlocks = divideUp(componentWidth(layout, c), DCTSIZE);
        plane.heightInBlocks = divideUp(componentHeight(layout, c, layout.height), DCTSIZE);
        if (wholeMcus) {
            plane.rowLength = divideUp(plane.widthInBlocks, component.h) * component.h;
            plane.paddedHeight = divideUp(plane.heightInBlocks, component.v) * component.v;
        }
        const uint32_t ring = ringMcuRows * component.v;
        if (ringMcuRows != 0 && ring < plane.paddedHeightInBlocks()) plane.ringRows = ring;
        const size_t count = size_t(plane.stride()) * plane.heldRows();
        plane.blocks.reset(static_cast<JBLOCK*>(allocateZeroed(count, sizeof(JBLOCK))));
        plane.dc.reset(static_cast<JCOEF*>(allocateZeroed(count, sizeof(JCOEF))));
        if (!plane.blocks || !plane.dc) throw std::bad_alloc();
    }
    return planes;
}

uint32_t mcuRowsHeld(const Layout& layout, const std::vector<ComponentBlocks>& blocks) {
    uint32_t held = divideUp(layout.height, 8u * layout.maxV);
    for (size_t c = 0; c < blocks.size(); ++c)
        if (blocks[c].ringRows != 0) held = std::min(held, blocks[c].ringRows / layout.components[c].v);
    return held;
}

bool progressionComplete(const Layout& layout) {
    if (!layout.progressive) return false;
    // Per component and coefficient (zigzag): the Al of its last scan, -1 before the first.
    std::vector<int> precision(layout.components.size() * COEFFICIENTS, -1);
    for (const Scan& scan : layout.scans) {
        if (scan.ss == 0 ? scan.se != 0 : scan.components.size() != 1) return false;
        if (scan.al > 13 || (scan.ah != 0 && scan.al != scan.ah - 1)) return false;
        for (int c : scan.components) {
            int* cells = &precision[size_t(c) * COEFFICIENTS];
            // AC coefficients only after the component's first DC scan.
            if (scan.ss > 0 && cells[0] < 0) return false;
            for (int k = scan.ss; k <= scan.se; ++k) {
                if (scan.ah == 0 ? cells[k] != -1 : cells[k] != scan.ah) return false;
                cells[k] = scan.al;
            }
        }
    }
    for (int al : precision)
        if (al != 0) return false;
    return true;
}

namespace {

// What the scans' decoders share: each scan's plan, and the masks of each
// chain.
struct ScanSetup {
    std::vector<ScanPlan> plans;
    std::vector<std::vector<NonzeroMasks>> masks;  // per chain, per component
};

// False when the tables or restart intervals the stream defines are broken.
bool setUpScans(std::span<const uint8_t> data, const Layout& layout, std::vector<ComponentBlocks>& blocks,
                ScanSetup& setup) {
    const size_t count = layout.scans.size();
    // What each scan finds defined before it.
    std::vector<ScanPlan>& plans = setup.plans;
    plans.assign(count, ScanPlan{});
    {
        SharedTable dc[4], ac[4];
        unsigned restartInterval = 0;
        for (const Piece& piece : layout.pieces) {
            if (piece.scan >= 0) {
                ScanPlan& plan = plans[size_t(piece.scan)];
                std::copy(std::begin(dc), std::end(dc), plan.dc);
                std::copy(std::begin(ac), std::end(ac), plan.ac);
                plan.restartInterval = restartInterval;
                continue;
            }
            if (piece.frame || piece.end - piece.begin < 4) continue;
            const uint8_t marker = data[piece.begin + 1];
            const uint8_t* body = data.data() + piece.begin + 4;
            const size_t length = piece.end - piece.begin - 4;
            if (marker == 0xC4) {
                if (!readHuffmanTables(body, length, dc, ac)) return false;
            } else if (marker == 0xDD) {
                if (length != 2) return false;
                restartInterval = bigEndian16(body);
            }
        }
    }
    // The chains: scans joined through any coefficient they share. Each
    // scan follows the one before it in its chain.
    const size_t components = layout.components.size();
    std::vector<int> lastOfCell(components * COEFFICIENTS, -1);
    std::vector<int> parent(count);
    for (size_t s = 0; s < count; ++s) parent[s] = int(s);
    auto root = [&](int s) {
        while (parent[size_t(s)] != s) s = parent[size_t(s)] = parent[size_t(parent[size_t(s)])];
        return s;
    };
    for (size_t s = 0; s < count; ++s)
        for (int c : layout.scans[s].components)
            for (int k = layout.scans[s].ss; k <= layout.scans[s].se; ++k) {
                int& last = lastOfCell[size_t(c) * COEFFICIENTS + size_t(k)];
                if (last >= 0) parent[size_t(root(int(s)))] = root(last);
                last = int(s);
            }
    std::vector<int> lastOfChain(count, -1);
    int chains = 0;
    std::vector<int> chainOfRoot(count, -1);
    for (size_t s = 0; s < count; ++s) {
        int& chain = chainOfRoot[size_t(root(int(s)))];
        if (chain < 0) chain = chains++;
        ScanPlan& plan = plans[s];
        plan.chain = chain;
        plan.follows = lastOfChain[size_t(chain)];
        plan.rowByRow = plan.follows >= 0 &&
                        layout.scans[size_t(plan.follows)].components == layout.scans[s].components;
        lastOfChain[size_t(chain)] = int(s);
    }
    // Masks for the AC scans, one set per chain: scans of different chains
    // may work on the same blocks at once.
    std::vector<std::vector<NonzeroMasks>>& masks = setup.masks;
    masks.clear();
    masks.resize(static_cast<size_t>(chains));
    for (std::vector<NonzeroMasks>& ofChain : masks) ofChain.resize(components);
    for (size_t s = 0; s < count; ++s) {
        const Scan& scan = layout.scans[s];
        if (scan.ss == 0) continue;
        const int c = scan.components[0];
        NonzeroMasks& own = masks[size_t(plans[s].chain)][size_t(c)];
        if (!own) {
            const size_t blocksOf = size_t(blocks[size_t(c)].widthInBlocks) * blocks[size_t(c)].heldRows();
            own.reset(static_cast<uint64_t*>(allocateZeroed(blocksOf, sizeof(uint64_t))));
            if (!own) throw std::bad_alloc();
        }
    }
    return true;
}

}  // namespace

bool decodeProgressiveScans(std::span<const uint8_t> data, const Layout& layout, unsigned threads,
                            std::vector<ComponentBlocks>& blocks, int* acBits) {
    const size_t count = layout.scans.size();
    ScanSetup setup;
    if (!setUpScans(data, layout, blocks, setup)) return false;
    const std::vector<ScanPlan>& plans = setup.plans;
    std::vector<std::vector<NonzeroMasks>>& masks = setup.masks;

    // Each scan on the next free thread, in stream order: a scan only ever
    // waits for an earlier one, which some thread is already decoding.
    ScanProgress progress(count);
    std::vector<int> bits(count, 0);  // of each AC first scan's values
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t s = next++; s < count; s = next++) {
            const Scan& scan = layout.scans[s];
            ScanDecoder decoder{.layout = layout,
                                .scan = scan,
                                .plan = plans[s],
                                .index = int(s),
                                .blocks = blocks,
                                .masks = masks[size_t(plans[s].chain)],
                                .progress = &progress,
                                .dataBegin = data.data() + scan.dataBegin,
                                .dataEnd = data.data() + scan.dataEnd};
            bool ok = false;
            try {
                ok = decoder.decode();
            } catch (const std::exception&) {
            }
            // Refinements only add bits below the first scan's.
            if (scan.ss > 0 && scan.ah == 0) bits[s] = decoder.largestSize + scan.al;
            progress.publish(int(s), ok ? ScanProgress::DONE : ScanProgress::FAILED);
        }
    };
    std::vector<std::jthread> helpers;
    try {
        for (unsigned t = 1; t < threads && t < count; ++t) helpers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads; the scans wait for nothing that no thread decodes.
    }
    work();
    helpers.clear();
    for (size_t s = 0; s < count; ++s)
        if (!progress.await(int(s), ScanProgress::DONE)) return false;
    if (acBits) *acBits = *std::max_element(bits.begin(), bits.end());
    return true;
}

struct ProgressiveRowDecoder::State {
    State(const Layout& layout_, std::vector<ComponentBlocks>& blocks_, RowJobs jobs_, unsigned jobsAhead)
        : layout(layout_), blocks(blocks_), jobs(std::move(jobs_), jobsAhead),
          rows(divideUp(layout_.height, 8u * layout_.maxV)), ring(mcuRowsHeld(layout_, blocks_)) {}

    // Rows of MCUs a thread takes of one scan at a time: few enough that
    // the scans stay close together, enough that the lock is seldom taken.
    static constexpr uint32_t ROWS_A_TURN = 4;

    const Layout& layout;
    std::vector<ComponentBlocks>& blocks;
    ScanSetup setup;
    std::vector<ScanDecoder> decoders;
    bool usable = true;
    // Under the mutex: the jobs; each scan's rows of MCUs decoded and
    // whether a thread is at it; the rows released (a scan may decode row r
    // once r < released + ring); whether anything failed and whether the
    // helpers are to stop.
    std::mutex mutex;
    std::condition_variable changed;
    RowJobQueue jobs;
    const uint32_t rows;  // rows of MCUs in the picture
    const uint32_t ring;  // rows of MCUs the blocks hold (at least `rows` when they hold all)
    std::vector<uint32_t> done;
    std::vector<uint8_t> busy;
    uint32_t released = 0;
    bool failed = false, stop = false;
    std::vector<std::jthread> helpers;

    // Clears the places in the ring of MCU rows [from, to).
    void clearRows(uint32_t from, uint32_t to) {
        for (size_t c = 0; c < blocks.size(); ++c) {
            ComponentBlocks& plane = blocks[c];
            if (plane.ringRows == 0) continue;
            const uint32_t v = layout.components[c].v;
            const uint32_t end = std::min(plane.heightInBlocks, to * v);
            for (uint32_t y = from * v; y < end; ++y) {
                std::memset(plane.row(y), 0, sizeof(JBLOCK) * plane.widthInBlocks);
                std::memset(plane.dcRow(y), 0, sizeof(JCOEF) * plane.widthInBlocks);
                for (std::vector<NonzeroMasks>& ofChain : setup.masks)
                    if (ofChain[c])
                        std::memset(ofChain[c].get() + plane.place(y), 0, sizeof(uint64_t) * plane.widthInBlocks);
            }
        }
    }

    // Decodes scan `s` up to the end of MCU row `row`; false when its data
    // breaks the rules.
    bool decodeUpTo(size_t s, uint32_t row) {
        ScanDecoder& decoder = decoders[s];
        // A scan of several components goes by MCU rows, one of a single
        // component by that component's rows of blocks.
        if (decoder.scan.components.size() > 1) {
            decoder.rowLimit = row + 1;
        } else {
            const size_t c = size_t(decoder.scan.components[0]);
            decoder.rowLimit = std::min(blocks[c].heightInBlocks, (row + 1) * layout.components[c].v);
        }
        bool ok = false;
        try {
            ok = decoder.decode();
        } catch (const std::exception&) {
        }
        return ok && decoder.cursor.row == decoder.rowLimit;
    }

    uint32_t rowsDecoded() const { return *std::min_element(done.begin(), done.end()); }

    // Under the lock: the scan whose next rows may be decoded now, the one
    // furthest behind first (in stream order among equals), and the end of
    // the rows it may take; false when there is none.
    bool nextTurn(size_t& scan, uint32_t& end) const {
        bool found = false;
        for (size_t s = 0; s < decoders.size(); ++s) {
            if (busy[s] || done[s] >= rows || (found && done[s] >= done[scan])) continue;
            uint32_t allowed = std::min(rows, released + ring);
            const int follows = setup.plans[s].follows;
            if (follows >= 0) allowed = std::min(allowed, done[size_t(follows)]);
            if (done[s] >= allowed) continue;
            scan = s;
            end = std::min(allowed, done[s] + ROWS_A_TURN);
            found = true;
        }
        return found;
    }

    // Runs jobs and decodes scans until `until` says to stop; with the lock
    // held. A job whose rows are there goes first: it lets the caller go on.
    template <class Until>
    void work(std::unique_lock<std::mutex>& lock, Until until) {
        while (!until()) {
            if (!failed && jobs.nextMayStart(rowsDecoded(), rows)) {
                jobs.runNext(lock);
                changed.notify_all();
                continue;
            }
            size_t s = 0;
            uint32_t end = 0;
            if (failed || !nextTurn(s, end)) {
                changed.wait(lock);
                continue;
            }
            busy[s] = 1;
            const uint32_t from = done[s];
            lock.unlock();
            bool ok = true;
            for (uint32_t row = from; ok && row < end; ++row) ok = decodeUpTo(s, row);
            lock.lock();
            busy[s] = 0;
            if (ok)
                done[s] = end;
            else
                failed = true;
            changed.notify_all();
        }
    }
};

ProgressiveRowDecoder::ProgressiveRowDecoder(std::span<const uint8_t> data, const Layout& layout,
                                             std::vector<ComponentBlocks>& blocks, RowJobs jobs,
                                             unsigned jobsAhead, unsigned threads)
    : state_(std::make_unique<State>(layout, blocks, std::move(jobs), jobsAhead)) {
    State& state = *state_;
    state.usable = setUpScans(data, layout, blocks, state.setup);
    if (!state.usable) return;
    const size_t count = layout.scans.size();
    state.decoders.reserve(count);
    for (size_t s = 0; s < count; ++s) {
        const Scan& scan = layout.scans[s];
        const ScanPlan& plan = state.setup.plans[s];
        state.decoders.push_back(ScanDecoder{.layout = layout,
                                             .scan = scan,
                                             .plan = plan,
                                             .index = int(s),
                                             .blocks = blocks,
                                             .masks = state.setup.masks[size_t(plan.chain)],
                                             .progress = nullptr,
                                             .dataBegin = data.data() + scan.dataBegin,
                                             .dataEnd = data.data() + scan.dataEnd});
    }
    state.done.assign(count, 0);
    state.busy.assign(count, 0);
    startHelpers(state.helpers, threads > 1 ? threads - 1 : 0, [&state] {
        std::unique_lock lock(state.mutex);
        state.work(lock, [&] { return state.stop; });
    });
}

ProgressiveRowDecoder::~ProgressiveRowDecoder() {
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        state.stop = true;
    }
    state.changed.notify_all();
    state.helpers.clear();
}

bool ProgressiveRowDecoder::awaitJob(size_t j) {
    State& state = *state_;
    if (!state.usable || j >= state.jobs.size()) return false;
    std::unique_lock lock(state.mutex);
    if (state.jobs.awaiting(j)) state.changed.notify_all();
    state.work(lock, [&] { return state.failed || state.jobs.ended(j); });
    return !state.failed && state.jobs.succeeded(j);
}

void ProgressiveRowDecoder::release(uint32_t rows) {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    if (rows <= state.released) return;
    const uint32_t before = state.released;
    lock.unlock();
    // No scan begins the rows these places take next before `released`
    // says so, and only the caller releases.
    state.clearRows(before + state.ring, rows + state.ring);
    lock.lock();
    state.released = rows;
    lock.unlock();
    state.changed.notify_all();
}

}  // namespace picarta
