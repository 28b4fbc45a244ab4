// libjpeg decodes the coefficients of a sequential scan through
// jpeg_read_coefficients, which keeps them in virtual block arrays that its
// memory manager serves. Here the memory manager's two block-array methods
// are our own: each component's array is our ring of blocks, and libjpeg's
// first (and only) write pass over it, top to bottom, gets the places of the
// rows it asks for, waiting while the ring is full. Rows below
// input_iMCU_row ("iMCU rows completed") are final; whoever runs the jobs
// may read them from then on.

#include "jpeg_sequential_rows.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include <jpeglib.h>

#include "jpeg_errors.h"

namespace picarta {

bool sequentialScanTaken(const Layout& layout) {
    return !layout.progressive && layout.scans.size() == 1 &&
           layout.scans[0].components.size() == layout.components.size();
}

struct SequentialDecodeState {
    SequentialDecodeState(std::span<const uint8_t> data_, const Layout& layout_,
                          std::vector<ComponentBlocks>& blocks_, RowJobs jobs_, unsigned jobsAhead)
        : data(data_), layout(layout_), blocks(blocks_), rows(divideUp(layout_.height, 8u * layout_.maxV)),
          ring(mcuRowsHeld(layout_, blocks_)), jobs(std::move(jobs_), jobsAhead) {}

    const std::span<const uint8_t> data;
    const Layout& layout;
    std::vector<ComponentBlocks>& blocks;
    const uint32_t rows;  // rows of MCUs in the picture
    const uint32_t ring;  // rows of MCUs the blocks hold (at least `rows` when they hold all)

    // Under the mutex: the jobs; the rows of MCUs decoded and released
    // (libjpeg may write row r once r < released + ring); whether anything
    // failed and whether the threads are to stop. Those who run jobs wait on
    // `jobsChanged`, the entropy thread for room in the ring on
    // `roomChanged`: rows come often, and waking every helper for each
    // would keep the entropy thread waiting for the lock.
    std::mutex mutex;
    std::condition_variable jobsChanged, roomChanged;
    RowJobQueue jobs;
    uint32_t decoded = 0, released = 0;
    bool failed = false, stop = false;

    // The entropy thread's own: per array libjpeg asked for (component c's
    // is the c-th), the row pointers its last access handed out; the rows
    // whose DC coefficients are copied; libjpeg's own memory methods.
    struct Array {
        std::vector<JBLOCKROW> rows;
    };
    Array arrays[FRAME_COMPONENTS_TAKEN];
    size_t requested = 0;
    uint32_t dcCopied = 0;
    jpeg_memory_mgr libjpegMemory{};

    std::vector<std::jthread> helpers;
    std::jthread entropy;

    jvirt_barray_ptr handle(size_t c) { return reinterpret_cast<jvirt_barray_ptr>(&arrays[c]); }
    // The component whose array `ptr` is, or -1 when it is libjpeg's own.
    int component(jvirt_barray_ptr ptr) {
        for (size_t c = 0; c < requested; ++c)
            if (ptr == handle(c)) return int(c);
        return -1;
    }

    // MCU rows below `done` are final: their DC coefficients go to the DC
    // arrays, and the jobs may read them.
    void rowsDecoded(uint32_t done) {
        done = std::min(done, rows);
        if (done <= dcCopied) return;
        for (size_t c = 0; c < blocks.size(); ++c) {
            ComponentBlocks& plane = blocks[c];
            const uint32_t v = layout.components[c].v;
            const uint32_t end = std::min(plane.heightInBlocks, done * v);
            for (uint32_t y = dcCopied * v; y < end; ++y) {
                const JBLOCK* row = plane.row(y);
                JCOEF* dc = plane.dcRow(y);
                for (uint32_t x = 0; x < plane.widthInBlocks; ++x) dc[x] = row[x][0];
            }
        }
        dcCopied = done;
        size_t ready = 0;  // jobs these rows let start
        {
            std::lock_guard lock(mutex);
            ready = jobs.startedBy(decoded, done, rows);
            decoded = done;
        }
        for (size_t j = 0; j < ready; ++j) jobsChanged.notify_one();
    }

    // libjpeg asks for component `requested`'s array: it must have the
    // blocks' shape. Null when it does not.
    jvirt_barray_ptr request(JDIMENSION across, JDIMENSION down, JDIMENSION maxAccess) {
        if (requested >= blocks.size()) return nullptr;
        const ComponentBlocks& plane = blocks[requested];
        if (across != plane.stride() || down != plane.paddedHeightInBlocks() || maxAccess < 1 ||
            (plane.ringRows != 0 && maxAccess > plane.ringRows))
            return nullptr;
        try {
            arrays[requested].rows.assign(maxAccess, nullptr);
        } catch (const std::exception&) {
            return nullptr;
        }
        return handle(requested++);
    }

    // The places of component c's block rows [start, start + count), once
    // the ring has room for them; null when they cannot be had (asked for
    // again after they were final, past the picture, or the decode stops).
    JBLOCKARRAY access(const jpeg_decompress_struct& cinfo, size_t c, JDIMENSION start, JDIMENSION count) {
        rowsDecoded(cinfo.input_iMCU_row);
        ComponentBlocks& plane = blocks[c];
        std::vector<JBLOCKROW>& pointers = arrays[c].rows;
        const uint32_t v = layout.components[c].v;
        if (count < 1 || count > pointers.size() || start + uint64_t(count) > plane.paddedHeightInBlocks())
            return nullptr;
        const uint32_t first = start / v, last = (start + count - 1) / v;
        try {
            std::unique_lock lock(mutex);
            if (first < decoded) return nullptr;
            roomChanged.wait(lock, [&] { return stop || last < released + ring; });
            if (stop) return nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
        // libjpeg asks for its arrays zeroed. A place of the ring taken
        // before is cleared only now, just before libjpeg writes it: the
        // memory is then in the cache for it. (The DC arrays are written
        // whole for every row the jobs read.)
        for (JDIMENSION i = 0; i < count; ++i) {
            pointers[i] = plane.row(start + i);
            if (plane.ringRows != 0 && start + i >= plane.ringRows)
                std::memset(pointers[i], 0, sizeof(JBLOCK) * plane.stride());
        }
        return pointers.data();
    }

    // The entropy thread is done: every row decoded, or failed.
    void entropyEnded(bool ok) {
        if (ok) rowsDecoded(rows);
        {
            std::lock_guard lock(mutex);
            if (!ok || decoded < rows) failed = true;
        }
        jobsChanged.notify_all();
    }

    // Runs jobs until `until` says to stop; with the lock held.
    template <class Until>
    void work(std::unique_lock<std::mutex>& lock, Until until) {
        while (!until()) {
            if (!failed && jobs.nextMayStart(decoded, rows)) {
                jobs.runNext(lock);
                jobsChanged.notify_all();
                continue;
            }
            jobsChanged.wait(lock);
        }
    }
};

namespace {

using State = SequentialDecodeState;

State& stateOf(j_common_ptr cinfo) { return *static_cast<State*>(cinfo->client_data); }

[[noreturn]] void fail(j_common_ptr cinfo, const char* message) {
    jpegFail(*reinterpret_cast<JpegErrorManager*>(cinfo->err), message);
}

jvirt_barray_ptr requestBlocks(j_common_ptr cinfo, int, boolean, JDIMENSION across, JDIMENSION down,
                               JDIMENSION maxAccess) {
    jvirt_barray_ptr array = stateOf(cinfo).request(across, down, maxAccess);
    if (array == nullptr) fail(cinfo, "the coefficients are not laid out as expected");
    return array;
}

JBLOCKARRAY accessBlocks(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start, JDIMENSION count,
                         boolean writable) {
    State& state = stateOf(cinfo);
    const int c = state.component(ptr);
    if (c < 0) return state.libjpegMemory.access_virt_barray(cinfo, ptr, start, count, writable);
    JBLOCKARRAY rows = state.access(*reinterpret_cast<j_decompress_ptr>(cinfo), size_t(c), start, count);
    if (rows == nullptr) fail(cinfo, "rows of coefficients out of turn");
    return rows;
}

// A warning (damaged data) before the last row fails the decode: the usual
// decode is the one to deal with it.
void failOnWarning(j_common_ptr cinfo, int level) {
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (level < 0 && dinfo->input_iMCU_row < dinfo->total_iMCU_rows) fail(cinfo, "damaged data");
}

// The entropy thread: libjpeg reads the coefficients into the ring. No
// object with a destructor lives across the setjmp.
void decodeCoefficients(State& state) {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors;
    cinfo.err = installJpegErrors(errors);
    errors.base.emit_message = failOnWarning;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        state.entropyEnded(false);
        return;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = &state;
    state.libjpegMemory = *cinfo.mem;
    cinfo.mem->request_virt_barray = requestBlocks;
    cinfo.mem->access_virt_barray = accessBlocks;
    jpeg_mem_src(&cinfo, state.data.data(), static_cast<unsigned long>(state.data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.progressive_mode || cinfo.num_components != int(state.blocks.size()))
        jpegFail(errors, "not the frame expected");
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    // Component c's coefficients must be the array asked for c-th.
    bool same = arrays != nullptr && state.requested == state.blocks.size();
    for (size_t c = 0; same && c < state.requested; ++c) same = arrays[c] == state.handle(c);
    jpeg_destroy_decompress(&cinfo);
    state.entropyEnded(same);
}

}  // namespace

SequentialRowDecoder::SequentialRowDecoder(std::span<const uint8_t> data, const Layout& layout,
                                           std::vector<ComponentBlocks>& blocks, RowJobs jobs,
                                           unsigned jobsAhead, unsigned threads)
    : state_(std::make_unique<SequentialDecodeState>(data, layout, blocks, std::move(jobs), jobsAhead)) {
    SequentialDecodeState& state = *state_;
    if (!sequentialScanTaken(layout) || blocks.size() != layout.components.size() ||
        blocks.size() > FRAME_COMPONENTS_TAKEN) {
        state.failed = true;
        return;
    }
    try {
        state.entropy = std::jthread([&state] { decodeCoefficients(state); });
    } catch (const std::exception&) {
        state.failed = true;
        return;
    }
    startHelpers(state.helpers, threads > 2 ? threads - 2 : 0, [&state] {
        std::unique_lock lock(state.mutex);
        state.work(lock, [&] { return state.stop; });
    });
}

SequentialRowDecoder::~SequentialRowDecoder() {
    SequentialDecodeState& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        state.stop = true;
    }
    state.jobsChanged.notify_all();
    state.roomChanged.notify_all();
    if (state.entropy.joinable()) state.entropy.join();
    state.helpers.clear();
}

bool SequentialRowDecoder::awaitJob(size_t j) {
    SequentialDecodeState& state = *state_;
    if (j >= state.jobs.size()) return false;
    std::unique_lock lock(state.mutex);
    if (state.jobs.awaiting(j)) state.jobsChanged.notify_all();
    state.work(lock, [&] { return state.failed || state.jobs.ended(j); });
    return !state.failed && state.jobs.succeeded(j);
}

void SequentialRowDecoder::release(uint32_t rows) {
    SequentialDecodeState& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        if (rows <= state.released) return;
        state.released = rows;
    }
    state.roomChanged.notify_one();
}

}  // namespace picarta
