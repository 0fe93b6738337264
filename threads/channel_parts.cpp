#include "channel_parts.h"

#include <stddef.h>

#include "cache_lines.h"
#include "parts.h"
#include "run_parts.h"

namespace {

// Channel c's values in the call's state, in place.
double* state_at(const zq_channel_parts& j, int32_t c)
{
    if (j.state == nullptr) return nullptr;
    const size_t per = j.layout == ZQ_STATE_CHANNELS ? static_cast<size_t>(j.state_values) : 1;
    return j.state + static_cast<size_t>(c) * per;
}

double* scratch_at(const zq_channel_parts& j, int32_t c)
{
    return j.scratch == nullptr ? nullptr : j.scratch + static_cast<size_t>(c) * static_cast<size_t>(j.scratch_values);
}

int32_t most_values(const zq_channel_parts& j)
{
    return j.state_values > j.scratch_values ? j.state_values : j.scratch_values;
}

// The doubles of a block, at most ZQ_PART_BLOCK_MAX.
int32_t block_doubles(const zq_channel_parts& j)
{
    return j.block < ZQ_PART_BLOCK_MAX ? j.block : static_cast<int32_t>(ZQ_PART_BLOCK_MAX);
}

// Channels [c, c + n) in place.
void run_in_place(const zq_channel_parts& j, int32_t c, int32_t n)
{
    const int32_t ld = j.layout == ZQ_STATE_CHANNELS ? j.state_values : j.channels;
    j.fn(j.context, c, n, state_at(j, c), ld, scratch_at(j, c));
}

// The state of channels [c, c + n) between the call's state and a block of n channels
// (ZQ_STATE_COLUMNS: ld n), in (to_block) or back.
void copy_state(const zq_channel_parts& j, int32_t c, int32_t n, double* block, bool to_block)
{
    const int32_t K = j.state_values;
    if (j.layout == ZQ_STATE_CHANNELS) {
        double* s = state_at(j, c);
        const int64_t size = static_cast<int64_t>(n) * K;
        for (int64_t i = 0; i < size; ++i) {
            if (to_block)
                block[i] = s[i];
            else
                s[i] = block[i];
        }
        return;
    }
    for (int32_t k = 0; k < K; ++k) {
        double* s = j.state + static_cast<size_t>(k) * j.channels + c;
        double* b = block + static_cast<size_t>(k) * n;
        if (to_block)
            for (int32_t i = 0; i < n; ++i) b[i] = s[i];
        else
            for (int32_t i = 0; i < n; ++i) s[i] = b[i];
    }
}

// Channels [first, end) in blocks of this thread's stack, chunk channels at a time.
void run_in_blocks(const zq_channel_parts& j, int32_t first, int32_t end, int32_t chunk)
{
    alignas(ZQ_LINE_BYTES) double state[ZQ_PART_BLOCK_MAX];
    alignas(ZQ_LINE_BYTES) double work[ZQ_PART_BLOCK_MAX];
    for (int32_t c = first; c < end; c += chunk) {
        const int32_t n = end - c < chunk ? end - c : chunk;
        copy_state(j, c, n, state, true);
        j.fn(j.context, c, n, j.state_values > 0 ? state : nullptr, j.layout == ZQ_STATE_CHANNELS ? j.state_values : n,
             j.scratch_values > 0 ? work : nullptr);
        copy_state(j, c, n, state, false);
    }
}

// The state of rows [r, r + n) of the line view (channels zq_view_channel(D, phase, r + i))
// between the call's state and a block of n channels, as copy_state.
void copy_view_state(const zq_channel_parts& j, int32_t phase, int32_t r, int32_t n, double* block, bool to_block)
{
    const int32_t K = j.state_values;
    const size_t step = j.layout == ZQ_STATE_CHANNELS ? 1 : static_cast<size_t>(j.channels);
    for (int32_t i = 0; i < n; ++i) {
        double* s = state_at(j, zq_view_channel(j.channels, phase, r + i));
        for (int32_t k = 0; k < K; ++k) {
            double* b = j.layout == ZQ_STATE_CHANNELS ? block + static_cast<size_t>(i) * K + k
                                                      : block + static_cast<size_t>(k) * n + i;
            if (to_block)
                *b = s[k * step];
            else
                s[k * step] = *b;
        }
    }
}

// Rows [first, end) of the output's line view, chunk rows at a time in blocks of this thread's
// stack: the head, the view's columns (a strip at a time when strip > 0), the tail.
void run_view(const zq_channel_parts& j, int32_t first, int32_t end, int32_t chunk, int32_t strip)
{
    alignas(ZQ_LINE_BYTES) double state[ZQ_PART_BLOCK_MAX];
    alignas(ZQ_LINE_BYTES) double work[ZQ_PART_BLOCK_MAX];
    const int32_t D = j.channels, phase = zq_line_phase(j.out);
    const int32_t ld = j.layout == ZQ_STATE_CHANNELS ? j.state_values : 0;
    const size_t per = static_cast<size_t>(j.layout == ZQ_STATE_CHANNELS ? j.state_values : 1);
    const size_t work_per = static_cast<size_t>(j.scratch_values);
    for (int32_t c = first; c < end; c += chunk) {
        const int32_t n = end - c < chunk ? end - c : chunk;
        const int32_t lds = ld > 0 ? ld : n;
        copy_view_state(j, phase, c, n, state, true);
        double* s = j.state_values > 0 ? state : nullptr;
        double* w = j.scratch_values > 0 ? work : nullptr;
        const int32_t head = c < phase ? phase : c;
        if (phase != 0 && head < c + n)
            j.view(j.context, head - phase, c + n - head, 1, true, s ? s + (head - c) * per : nullptr, lds,
                   w ? w + (head - c) * work_per : nullptr);
        const int32_t step = strip > 0 ? strip : n;
        for (int32_t q = 0; q < n; q += step)
            j.view(j.context, (phase != 0 ? D - phase : 0) + c + q, n - q < step ? n - q : step,
                   phase != 0 ? j.columns - 1 : j.columns, false, s ? s + q * per : nullptr, lds,
                   w ? w + q * work_per : nullptr);
        if (c < phase)
            j.view(j.context, static_cast<int64_t>(j.columns) * D - phase + c, (phase < c + n ? phase : c + n) - c, 1,
                   true, s, lds, w);
        copy_view_state(j, phase, c, n, state, false);
    }
}

// Channels [first, end) of a part of several.
void run_range(const zq_channel_parts& j, int32_t first, int32_t end)
{
    if (first >= end) return;
    const int32_t m = most_values(j);
    const int32_t block = block_doubles(j);
    if (block <= 0 || m <= 0 || m > block / ZQ_THREAD_GRAIN) {
        run_in_place(j, first, end - first);
        return;
    }
    run_in_blocks(j, first, end, block / m / ZQ_THREAD_GRAIN * ZQ_THREAD_GRAIN);
}

// The whole call on the calling thread.
void run_whole(const zq_channel_parts& j)
{
    const int64_t size = static_cast<int64_t>(j.channels) * most_values(j);
    const int32_t block = block_doubles(j);
    if (size == 0 || size > block || j.channels > j.whole_channels) {
        run_in_place(j, 0, j.channels);
        return;
    }
    if (j.split == ZQ_SPLIT_STRIPS && zq_line_phase(j.out) != 0)
        run_view(j, 0, j.channels, j.channels, 0);
    else
        run_in_blocks(j, 0, j.channels, j.channels);
}

void run_part(void* context, int32_t part, int32_t parts)
{
    const zq_channel_parts& j = *static_cast<const zq_channel_parts*>(context);
    int32_t first, end, wrap;
    if (j.split == ZQ_SPLIT_STRIPS) {
        zq_strip_part(j.channels, j.strip, parts, part, &first, &end);
        if (first < end)
            run_view(j, first, end, block_doubles(j) / most_values(j) / ZQ_THREAD_GRAIN * ZQ_THREAD_GRAIN,
                     j.channels <= j.strip_max_channels ? j.strip : 0);
        return;
    }
    if (j.split == ZQ_SPLIT_LINES) {
        zq_row_part(j.channels, parts, part, j.out, &first, &end, &wrap);
    } else {
        first = zq_part_start(j.channels, parts, part);
        end = zq_part_start(j.channels, parts, part + 1);
        wrap = j.channels;
    }
    run_range(j, first, end);
    run_range(j, wrap, j.channels);
}

}  // namespace

void zq_run_channel_parts(const zq_channel_parts* job)
{
    if (job->channels <= 0) return;
    const int32_t parts = job->parts < job->channels ? job->parts : job->channels;
    if (parts <= 1)
        run_whole(*job);
    else
        zq_run_parts(parts, run_part, const_cast<zq_channel_parts*>(job));
}
