// The channel-parts helper (threads/channel_parts.h) against its contract: every channel run
// once, by one callback, on the ranges of its split; each callback's state where the contract
// puts it (in place or in an aligned block of the running thread, laid out as the call's layout
// says), read as the call left it and written back; scratch of the size promised.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cache_lines.h"
#include "channel_parts.h"
#include "parts.h"

namespace {

struct Call {
    int32_t first, count, ld;
    const double* state;
    const double* scratch;
    bool caller;  // on the calling thread
};

// What the callbacks saw, and the call's state and scratch.
struct Seen {
    zq_channel_parts job;
    std::vector<double> state;
    std::vector<double> scratch;
    std::thread::id caller;
    std::mutex lock;
    std::vector<Call> calls;
    std::atomic<int> wrong_values{0};
};

// The value the call's state holds at value k of channel c before the run, and after.
double before(int32_t c, int32_t k) { return 1000.0 * c + k; }
double after(int32_t c, int32_t k) { return -before(c, k) - 0.5; }

// Checks and updates the state of channels [first, first + count) by the layout, and fills the
// scratch it was given.
void callback(void* context, int32_t first, int32_t count, double* state, int32_t ld, double* scratch)
{
    Seen& s = *static_cast<Seen*>(context);
    const int32_t K = s.job.state_values;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < K; ++k) {
            double& v = s.job.layout == ZQ_STATE_CHANNELS ? state[i * K + k] : state[i + k * ld];
            if (v != before(first + i, k)) ++s.wrong_values;
            v = after(first + i, k);
        }
    for (int64_t i = 0; i < int64_t(count) * s.job.scratch_values; ++i) scratch[i] = 7.0;
    std::lock_guard<std::mutex> hold(s.lock);
    s.calls.push_back({first, count, ld, state, scratch, std::this_thread::get_id() == s.caller});
}

struct Case {
    const char* what;
    int32_t D, parts, split, K, layout, scratch_values, block, whole_channels, phase;
};

TEST(ChannelParts, EveryChannelOnceWithItsStateWhereTheContractSays)
{
    const Case cases[] = {
        {"columns, in place (no block)", 100, 3, ZQ_SPLIT_EVEN, 4, ZQ_STATE_COLUMNS, 4, 0, 0, 0},
        {"columns, blocks of chunks", 1000, 3, ZQ_SPLIT_EVEN, 3, ZQ_STATE_COLUMNS, 3, 2048, 128, 0},
        {"columns, order past the block's grain: in place", 200, 4, ZQ_SPLIT_EVEN, 129, ZQ_STATE_COLUMNS, 129, 2048,
         128, 0},
        {"one state value, lines, wrap range", 1024, 5, ZQ_SPLIT_LINES, 1, ZQ_STATE_COLUMNS, 0, 512, 512, 3},
        {"lines, D not whole lines", 1001, 4, ZQ_SPLIT_LINES, 2, ZQ_STATE_COLUMNS, 2, 2048, 128, 5},
        {"channels layout, blocks", 700, 3, ZQ_SPLIT_EVEN, 5, ZQ_STATE_CHANNELS, 5, 2048, 128, 0},
        {"channels layout, in place", 90, 2, ZQ_SPLIT_EVEN, 6, ZQ_STATE_CHANNELS, 0, 0, 0, 0},
        {"whole call, one block", 100, 1, ZQ_SPLIT_LINES, 20, ZQ_STATE_COLUMNS, 20, 2048, 128, 1},
        {"whole call, too many channels: in place", 200, 1, ZQ_SPLIT_EVEN, 2, ZQ_STATE_COLUMNS, 2, 2048, 128, 0},
        {"whole call, too large a state: in place", 120, 1, ZQ_SPLIT_EVEN, 18, ZQ_STATE_COLUMNS, 18, 2048, 128, 0},
        {"no state, more parts than channels", 5, 9, ZQ_SPLIT_EVEN, 0, ZQ_STATE_COLUMNS, 0, 0, 0, 0},
        {"no channels", 0, 4, ZQ_SPLIT_EVEN, 2, ZQ_STATE_COLUMNS, 2, 2048, 128, 0},
    };
    alignas(64) static double out[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen s;
        s.caller = std::this_thread::get_id();
        s.state.resize(size_t(c.D) * c.K + 1);  // one more, so that the state lies off a line
        s.scratch.assign(size_t(c.D) * c.scratch_values + 1, 0.0);
        double* state = s.state.data() + (zq_line_aligned(s.state.data()) ? 1 : 0);
        for (int32_t ch = 0; ch < c.D; ++ch)
            for (int32_t k = 0; k < c.K; ++k)
                state[c.layout == ZQ_STATE_CHANNELS ? size_t(ch) * c.K + k : ch + size_t(k) * c.D] = before(ch, k);
        s.job = {callback, &s, c.D, c.parts, c.split, out + c.phase, c.K > 0 ? state : nullptr, c.K, c.layout,
                 c.scratch_values > 0 ? s.scratch.data() : nullptr, c.scratch_values, c.block, c.whole_channels, nullptr, 0, 0, 0};
        zq_run_channel_parts(&s.job);

        EXPECT_EQ(s.wrong_values, 0) << "a callback saw another value than the call's";
        for (int32_t ch = 0; ch < c.D; ++ch)
            for (int32_t k = 0; k < c.K; ++k)
                EXPECT_EQ(state[c.layout == ZQ_STATE_CHANNELS ? size_t(ch) * c.K + k : ch + size_t(k) * c.D],
                          after(ch, k)) << "channel " << ch << " value " << k << " not written back";
        // The ranges of the split, each channel once; blocks and in place as the contract says.
        const int32_t parts = std::max(1, std::min(c.parts, c.D));
        std::vector<int> runs(size_t(c.D), 0);
        const int32_t most = std::max(c.K, c.scratch_values);
        const bool blocks = parts > 1 ? c.block > 0 && most >= 1 && most <= c.block / ZQ_THREAD_GRAIN
                                      : c.block > 0 && most >= 1 && int64_t(c.D) * most <= c.block &&
                                            c.D <= c.whole_channels;
        const int32_t chunk = parts > 1 && blocks ? c.block / most / ZQ_THREAD_GRAIN * ZQ_THREAD_GRAIN : c.D;
        for (const Call& call : s.calls) {
            SCOPED_TRACE("channels " + std::to_string(call.first) + " + " + std::to_string(call.count));
            ASSERT_GE(call.count, 1);
            for (int32_t ch = call.first; ch < call.first + call.count; ++ch) ++runs[size_t(ch)];
            const bool in_place = !blocks;
            const double* own = c.K == 0 ? nullptr
                                : c.layout == ZQ_STATE_CHANNELS ? state + size_t(call.first) * c.K
                                                               : state + call.first;
            if (in_place) {
                EXPECT_EQ(call.state, own);
                EXPECT_EQ(call.ld, c.layout == ZQ_STATE_CHANNELS ? c.K : c.D);
                EXPECT_EQ(call.scratch,
                          c.scratch_values > 0 ? s.scratch.data() + size_t(call.first) * c.scratch_values : nullptr);
            } else {
                EXPECT_TRUE(zq_line_aligned(call.state)) << "state block off a line";
                EXPECT_TRUE(c.scratch_values == 0 || zq_line_aligned(call.scratch)) << "scratch block off a line";
                EXPECT_EQ(call.ld, c.layout == ZQ_STATE_CHANNELS ? c.K : call.count);
                EXPECT_LE(call.count, chunk);
            }
        }
        for (int32_t ch = 0; ch < c.D; ++ch) EXPECT_EQ(runs[size_t(ch)], 1) << "channel " << ch;
        // The ranges are those of the split: zq_part_start's or zq_row_part's, part 0's on the
        // calling thread (and the whole call's), the wrap range part 0's.
        for (int32_t p = 0; p < parts && parts > 1; ++p) {
            int32_t first, end, wrap;
            if (c.split == ZQ_SPLIT_LINES) {
                zq_row_part(c.D, parts, p, out + c.phase, &first, &end, &wrap);
            } else {
                first = zq_part_start(c.D, parts, p);
                end = zq_part_start(c.D, parts, p + 1);
                wrap = c.D;
            }
            for (const Call& call : s.calls) {
                const bool in_main = call.first >= first && call.first < end;
                const bool in_wrap = call.first >= wrap;
                if (!in_main && !(in_wrap && p == 0)) continue;
                EXPECT_LE(call.first + call.count, in_main ? end : c.D) << "part " << p << " runs past its range";
                EXPECT_EQ(call.caller, p == 0) << "part " << p;
            }
        }
        if (parts == 1) {
            ASSERT_EQ(s.calls.size(), c.D > 0 ? 1u : 0u);
            if (c.D > 0) {
                EXPECT_EQ(s.calls[0].count, c.D);
                EXPECT_TRUE(s.calls[0].caller);
            }
        }
    }
}

// ZQ_SPLIT_STRIPS: the view callback gets whole lines of the output in its view's columns, the
// head and the tail as edges in the first and last columns, and every channel's columns exactly
// once and in order, its state carried from call to call (in the view's order, in blocks): each
// call checks that a channel's state counts the columns it has had, and adds its own.
struct ViewSeen {
    zq_channel_parts job;
    const double* out;
    std::mutex lock;
    std::vector<std::vector<int32_t>> columns;  // per channel, the columns run, in order
    std::atomic<int> wrong{0};
};

// Records a call of count channels from element `at` through `columns` columns; view: a call of
// the view, whose rows lie on whole lines unless they are the head or the tail.
void record_view(ViewSeen& s, int64_t at, int32_t count, int32_t columns, bool edge, bool view, double* state,
                 int32_t ld, double* scratch)
{
    const int32_t D = s.job.channels, T = s.job.columns;
    std::lock_guard<std::mutex> hold(s.lock);
    if (count < 1 || columns < 0 || (edge && columns != 1)) ++s.wrong;
    if (view && !edge && columns > 0 &&
        (!zq_line_aligned(s.out + at) || (count % ZQ_LINE_DOUBLES != 0 && at % D + count != D)))
        ++s.wrong;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t e0 = at + i;
        const int32_t c = static_cast<int32_t>(e0 % D);
        for (int32_t k = 0; k < s.job.state_values; ++k)
            if (state[i + k * ld] != 1000.0 * c + k + double(s.columns[size_t(c)].size())) ++s.wrong;
        for (int32_t t = 0; t < columns; ++t) {
            const int64_t e = e0 + int64_t(t) * D;
            if (e % D != c || e / D >= T || (edge && e / D != 0 && e / D != T - 1)) ++s.wrong;
            s.columns[size_t(c)].push_back(static_cast<int32_t>(e / D));
        }
        for (int32_t k = 0; k < s.job.state_values; ++k) state[i + k * ld] += columns;
    }
    for (int64_t i = 0; i < int64_t(count) * s.job.scratch_values; ++i) scratch[i] = 7.0;
}

void view_callback(void* context, int64_t at, int32_t count, int32_t columns, bool edge, double* state, int32_t ld,
                   double* scratch)
{
    record_view(*static_cast<ViewSeen*>(context), at, count, columns, edge, true, state, ld, scratch);
}

// A whole call through fn: every column of its channels.
void view_whole(void* context, int32_t first, int32_t count, double* state, int32_t ld, double* scratch)
{
    ViewSeen& s = *static_cast<ViewSeen*>(context);
    record_view(s, first, count, s.job.columns, false, false, state, ld, scratch);
}

TEST(ChannelParts, StripsRunEveryChannelsColumnsInOrderOnWholeLines)
{
    alignas(64) static double out[64];
    for (int32_t D : {8, 24, 64, 72, 136, 1024})
        for (int32_t T : {1, 2, 5})
            for (int32_t parts : {1, 2, 4, 9})
                for (int32_t phase : {0, 2, 7})
                    for (int32_t strip : {int32_t(ZQ_LINE_DOUBLES), int32_t(ZQ_THREAD_GRAIN)}) {
                        SCOPED_TRACE("D=" + std::to_string(D) + " T=" + std::to_string(T) + ", " +
                                     std::to_string(parts) + " parts, phase " + std::to_string(phase) +
                                     ", strips of " + std::to_string(strip));
                        ViewSeen s;
                        s.out = out + phase;
                        s.columns.resize(size_t(D));
                        const int32_t K = 2;
                        std::vector<double> state(size_t(D) * K), scratch(size_t(D) * K);
                        for (int32_t c = 0; c < D; ++c)
                            for (int32_t k = 0; k < K; ++k) state[c + size_t(k) * D] = 1000.0 * c + k;
                        s.job = {view_whole, &s, D, parts, ZQ_SPLIT_STRIPS, s.out, state.data(), K, ZQ_STATE_COLUMNS,
                                 scratch.data(), K, 2048, 512, view_callback, T, strip, 256};
                        zq_run_channel_parts(&s.job);
                        EXPECT_EQ(s.wrong, 0);
                        for (int32_t c = 0; c < D; ++c) {
                            std::vector<int32_t> want(static_cast<size_t>(T));
                            for (int32_t t = 0; t < T; ++t) want[size_t(t)] = t;
                            EXPECT_EQ(s.columns[size_t(c)], want) << "channel " << c;
                            for (int32_t k = 0; k < K; ++k)
                                EXPECT_EQ(state[c + size_t(k) * D], 1000.0 * c + k + T) << "channel " << c;
                        }
                    }
}

}  // namespace
