#include "sos_kernels.h"

#include <stddef.h>

#include "cache_lines.h"
#include "channel_parts.h"
#include "first_touch.h"
#include "simd.h"
#include "sos_call.h"
#include "sos_thread_count.h"
#include "stream_lines.h"

void sos_normalise(const double* sos, double* coef, int32_t L)
{
    for (int32_t s = 0; s < L; ++s) {
        const double a0 = sos[s + 3 * static_cast<ptrdiff_t>(L)];
        const int columns[5] = {0, 1, 2, 4, 5};
        for (int k = 0; k < 5; ++k) {
            const double v = sos[s + columns[k] * static_cast<ptrdiff_t>(L)];
            coef[5 * static_cast<ptrdiff_t>(s) + k] = a0 != 1.0 ? v / a0 : v;
        }
    }
}

// The loop.  A channel's sections run one after the other, so a block goes through section 0
// for a stretch of columns (a tile), then section 1 over the same stretch, and so on, with the
// signal between two sections kept in the first-level cache.  The channels are taken a group at
// a time, up to SOS_GROUP vectors of them, each vector's two state values of the section at hand
// in registers across the tile's columns.  One step of a section is a chain of four dependent
// operations (y, a1 * y, the difference, the sum), so a group's vectors are independent
// recurrences that the processor overlaps; a group of one or two vectors runs two sections at
// once, the second a column behind the first, for as many recurrences again.  Tiles run in
// column order, the groups of a tile one after another; every state value is loaded from z at the
// start of its section's pass over a tile and stored at its end.  The first section's pass asks
// for the next groups' input lines of each column ahead: a group reads a few lines of every
// column, a column apart, which the processor's prefetchers do not follow.
//
// Where D is not a multiple of the lanes W, the last vector is channels D - W .. D - 1,
// overlapping the one before it; both are in the last group, so both read the section's state
// before either writes it, and both form the overlapped channels by the same operations from the
// same values (each vector's signal between sections has lanes of its own): y and z get the same
// bits twice.  Fewer channels than W go to vectors of half the lanes, down to one double
// (SOS_FORM_NARROW).
//
// The last section writes y: with ordinary stores (SOS_FORM_TILES), or, for an output that is
// streamed (cache_lines.h), straight with streaming stores where every group's columns are whole
// lines (SOS_FORM_TILES_STREAMED: D a multiple of ZQ_LINE_DOUBLES, y on a line boundary), or into
// a block of a tile's outputs in the order of y, which then goes out whole lines at a time through
// a stage (SOS_FORM_TILES_STAGED, stream_lines.h: other flat outputs of up to 256 channels).
namespace {

enum {
    // Columns of a tile, and of a tile whose columns lie a multiple of 4 KiB apart: the lines of
    // one group's channels then fall in one set of the first-level cache, in every column, and
    // no more than its ways stay there.
    SOS_TILE = 32,
    SOS_TILE_ALIASED = 8,
    // Groups of up to this many vectors run their sections two at a time (section_pair_tile).
    SOS_PAIRED_GROUP = 2,
    // Lines of input asked for ahead in each column of a section 0 pass: the next groups'.
    SOS_AHEAD_LINES = 4,
    // Vectors of channels in a group: four chains of four dependent operations keep the
    // multipliers of one core busy.
    SOS_GROUP = 4,
    // A part's block of state, in doubles (threads/channel_parts.h).
    SOS_BLOCK = ZQ_PART_BLOCK_MAX,
};

template <typename V>
struct Section {
    V b0, b1, b2, a1, a2;
};

template <typename V>
ZQ_ALWAYS_INLINE Section<V> section_at(const double* coef, int32_t s)
{
    const double* c = coef + 5 * static_cast<ptrdiff_t>(s);
    return Section<V>{vsplat<V>(c[0]), vsplat<V>(c[1]), vsplat<V>(c[2]), vsplat<V>(c[3]), vsplat<V>(c[4])};
}

// One sample u of a vector of channels through a section: its output, and the state updated.
template <typename V>
ZQ_ALWAYS_INLINE V section_step(const Section<V>& c, V u, V& z1, V& z2)
{
    const V y = vadd(z1, vmul(c.b0, u));
    z1 = vadd(vsub(z2, vmul(c.a1, y)), vmul(c.b1, u));
    z2 = vsub(vmul(c.b2, u), vmul(c.a2, y));
    return y;
}

// One section over tt columns for the NB vectors of a group: vector n's input at in[n] + t in_ld,
// its output at out[n] + t out_ld (streamed with Stream; in place where out is in), its state at
// z1 + at[n] and z2 + at[n], in registers from the first column to the last.
template <typename V, int NB, bool Stream>
ZQ_ALWAYS_INLINE void section_tile(const Section<V>& c, double* z1, double* z2, const int32_t* at,
                                   const double* const* in, int32_t in_ld, double* const* out, int32_t out_ld,
                                   int32_t tt, const double* next, int32_t next_lines)
{
    V s1[NB], s2[NB];
    ZQ_UNROLL(8)
    for (int n = 0; n < NB; ++n) {
        s1[n] = vload<V>(z1 + at[n]);
        s2[n] = vload<V>(z2 + at[n]);
    }
    for (int32_t t = 0; t < tt; ++t) {
        const ptrdiff_t i = static_cast<ptrdiff_t>(t) * in_ld, o = static_cast<ptrdiff_t>(t) * out_ld;
        for (int32_t l = 0; l < next_lines; ++l)
            vprefetch_read(next + i + l * ZQ_LINE_DOUBLES);
        ZQ_UNROLL(8)
        for (int n = 0; n < NB; ++n)
            vput<Stream>(out[n] + o, section_step(c, vload<V>(in[n] + i), s1[n], s2[n]));
    }
    ZQ_UNROLL(8)
    for (int n = 0; n < NB; ++n) {
        vstore(z1 + at[n], s1[n]);
        vstore(z2 + at[n], s2[n]);
    }
}

// Two sections one after the other over tt columns for the NB vectors of a group, as
// section_tile would run them one at a time, the second a column behind the first: in column t
// the first takes sample t and the second the first's output of column t - 1, two recurrences
// that do not wait for each other.  The first's output waits in a register for a column; in
// place (out is in), column t - 1 is written after column t is read.
template <typename V, int NB, bool Stream>
ZQ_ALWAYS_INLINE void section_pair_tile(const Section<V>& c, const Section<V>& d, double* z1, double* z2, double* w1,
                                        double* w2, const int32_t* at, const double* const* in, int32_t in_ld,
                                        double* const* out, int32_t out_ld, int32_t tt, const double* next,
                                        int32_t next_lines)
{
    V s1[NB], s2[NB], r1[NB], r2[NB], mid[NB];
    ZQ_UNROLL(8)
    for (int n = 0; n < NB; ++n) {
        s1[n] = vload<V>(z1 + at[n]);
        s2[n] = vload<V>(z2 + at[n]);
        r1[n] = vload<V>(w1 + at[n]);
        r2[n] = vload<V>(w2 + at[n]);
        mid[n] = section_step(c, vload<V>(in[n]), s1[n], s2[n]);
    }
    for (int32_t t = 1; t < tt; ++t) {
        const ptrdiff_t i = static_cast<ptrdiff_t>(t) * in_ld, o = static_cast<ptrdiff_t>(t - 1) * out_ld;
        for (int32_t l = 0; l < next_lines; ++l)
            vprefetch_read(next + i + l * ZQ_LINE_DOUBLES);
        ZQ_UNROLL(8)
        for (int n = 0; n < NB; ++n) {
            const V u = vload<V>(in[n] + i);
            vput<Stream>(out[n] + o, section_step(d, mid[n], r1[n], r2[n]));
            mid[n] = section_step(c, u, s1[n], s2[n]);
        }
    }
    const ptrdiff_t o = static_cast<ptrdiff_t>(tt - 1) * out_ld;
    ZQ_UNROLL(8)
    for (int n = 0; n < NB; ++n) {
        vput<Stream>(out[n] + o, section_step(d, mid[n], r1[n], r2[n]));
        vstore(z1 + at[n], s1[n]);
        vstore(z2 + at[n], s2[n]);
        vstore(w1 + at[n], r1[n]);
        vstore(w2 + at[n], r2[n]);
    }
}

// One pass over tt columns for the NB vectors of a group: section s of coef alone (n = 1) or with
// section s + 1 (n = 2), their state at z1 and z1 + ldz (and the next two columns), from in to out.
template <typename V, int NB, bool Stream>
ZQ_ALWAYS_INLINE void group_pass(int32_t n, const double* coef, int32_t s, double* z1, int32_t ldz, const int32_t* at,
                                 const double* const* in, int32_t in_ld, double* const* out, int32_t out_ld,
                                 int32_t tt, const double* next, int32_t next_lines)
{
    const Section<V> c = section_at<V>(coef, s);
    double* z2 = z1 + ldz;
    if (n == 2)
        section_pair_tile<V, NB, Stream>(c, section_at<V>(coef, s + 1), z1, z2, z2 + ldz,
                                         z2 + 2 * static_cast<ptrdiff_t>(ldz), at, in, in_ld, out, out_ld, tt, next,
                                         next_lines);
    else
        section_tile<V, NB, Stream>(c, z1, z2, at, in, in_ld, out, out_ld, tt, next, next_lines);
}

// Every section of coef over tt columns for a group of NB vectors, its channels at at[n]: the
// input at x (columns ld apart), the output at y (columns ldy apart), the signal between sections
// in buf (NB W values a column), the state in z (columns ldz apart).  Each pass gets its input
// and output arrays by name, not as a choice made at run time: buf's pointers are then constant
// offsets from buf, and no pass's column loop reloads a pointer of the group from the stack.
template <typename V, int NB>
ZQ_ALWAYS_INLINE void group_tile(const double* coef, int32_t L, const double* x, int32_t ld, double* y, int32_t ldy,
                                 double* z, int32_t ldz, const int32_t* at, double* buf, int32_t tt, bool stream,
                                 const double* next, int32_t next_lines)
{
    const int32_t W = zq_lanes<V>;
    const double* xs[NB];
    double* bs[NB];
    double* ys[NB];
    for (int n = 0; n < NB; ++n) {
        xs[n] = x + at[n];
        bs[n] = buf + n * W;
        ys[n] = y + at[n];
    }
    const int32_t lb = NB * W;
    for (int32_t s = 0; s < L;) {
        const int32_t n = NB <= SOS_PAIRED_GROUP && s + 1 < L ? 2 : 1;
        double* z1 = z + 2 * static_cast<ptrdiff_t>(s) * ldz;
        const bool last = s + n == L;
        if (s > 0 && !last)
            group_pass<V, NB, false>(n, coef, s, z1, ldz, at, bs, lb, bs, lb, tt, next, 0);
        else if (s > 0 && stream)
            group_pass<V, NB, true>(n, coef, s, z1, ldz, at, bs, lb, ys, ldy, tt, next, 0);
        else if (s > 0)
            group_pass<V, NB, false>(n, coef, s, z1, ldz, at, bs, lb, ys, ldy, tt, next, 0);
        else if (!last)
            group_pass<V, NB, false>(n, coef, s, z1, ldz, at, xs, ld, bs, lb, tt, next, next_lines);
        else if (stream)
            group_pass<V, NB, true>(n, coef, s, z1, ldz, at, xs, ld, ys, ldy, tt, next, next_lines);
        else
            group_pass<V, NB, false>(n, coef, s, z1, ldz, at, xs, ld, ys, ldy, tt, next, next_lines);
        s += n;
    }
}

// The form of a block of D channels, columns ld apart, at vector type V.
template <typename V>
ZQ_ALWAYS_INLINE int form_of(bool stream, const double* y, int32_t D, int32_t ld)
{
    // A group is SOS_GROUP vectors (the last one fewer): whole lines when that many vectors are.
    static_assert(SOS_GROUP * sizeof(V) % ZQ_LINE_BYTES == 0 || sizeof(V) == sizeof(double), "groups of lines");
    return sos_form(zq_lanes<V>, stream, y, D, ld);
}

// The block's tiles and groups in the tile form at vector type V; a staged block's lines go out
// with P's streaming stores.  buf holds SOS_GROUP vectors of P for SOS_TILE columns, staged
// SOS_STAGED_VALUES values.
template <typename V, typename P>
ZQ_ALWAYS_INLINE void sos_tiles(const double* coef, const double* x, double* y, double* z, int32_t D, int32_t ld,
                                int32_t ldz, int32_t L, int32_t T, bool stream, double* buf, double* staged)
{
    const int32_t W = zq_lanes<V>;
    const int form = form_of<V>(stream, y, D, ld);
    if (form == SOS_FORM_NARROW) {
        if constexpr (sizeof(V) > sizeof(double))
            sos_tiles<typename zq_half<V>::type, P>(coef, x, y, z, D, ld, ldz, L, T, stream, buf, staged);
        return;
    }
    const bool direct = form == SOS_FORM_TILES_STREAMED;
    const bool staging = form == SOS_FORM_TILES_STAGED;
    int32_t tile = ld % SOS_ALIASED_DOUBLES == 0 ? SOS_TILE_ALIASED : SOS_TILE;
    if (staging && D > SOS_STAGED_VALUES / tile) tile = SOS_STAGED_VALUES / D;
    const int32_t G = SOS_GROUP;
    const int32_t vectors = (D + W - 1) / W;
    const bool overlap = D % W != 0;
    alignas(ZQ_LINE_BYTES) double stage[ZQ_STAGE_MAX + ZQ_LINE_DOUBLES];
    zq_line_stage lines = zq_stage_begin(y, stage);
    for (int32_t t0 = 0; t0 < T; t0 += tile) {
        const int32_t tt = T - t0 < tile ? T - t0 : tile;
        const double* xt = x + static_cast<ptrdiff_t>(t0) * ld;
        double* yt = staging ? staged : y + static_cast<ptrdiff_t>(t0) * ld;
        const int32_t ldy = staging ? D : ld;
        for (int32_t v = 0; v < vectors;) {
            int32_t nb = vectors - v < G ? vectors - v : G;
            // An overlapping last vector is never alone in its group.
            if (overlap && vectors - v == G + 1)
                nb = G - 1;
            int32_t at[SOS_GROUP];
            for (int32_t n = 0; n < nb; ++n)
                at[n] = (v + n + 1) * W <= D ? (v + n) * W : D - W;
            // The input of the next groups in the tile, or of the next tile's first, within the
            // column.
            const int32_t ahead_at = v + nb < vectors ? (v + nb) * W : 0;
            const double* next = xt + ahead_at + (v + nb < vectors ? 0 : static_cast<ptrdiff_t>(tile) * ld);
            int32_t next_lines = (D - ahead_at + ZQ_LINE_DOUBLES - 1) / ZQ_LINE_DOUBLES;
            if (next_lines > SOS_AHEAD_LINES) next_lines = SOS_AHEAD_LINES;
            if (v + nb >= vectors && t0 + 2 * tile > T) next_lines = 0;
            switch (nb) {
            case 1: group_tile<V, 1>(coef, L, xt, ld, yt, ldy, z, ldz, at, buf, tt, direct, next, next_lines); break;
            case 2: group_tile<V, 2>(coef, L, xt, ld, yt, ldy, z, ldz, at, buf, tt, direct, next, next_lines); break;
            case 3: group_tile<V, 3>(coef, L, xt, ld, yt, ldy, z, ldz, at, buf, tt, direct, next, next_lines); break;
            default: group_tile<V, SOS_GROUP>(coef, L, xt, ld, yt, ldy, z, ldz, at, buf, tt, direct, next, next_lines); break;
            }
            v += nb;
        }
        if (staging) {
            const int32_t n = tt * D;
            for (int32_t k = 0; k < n; k += ZQ_STAGE_MAX) {
                const int32_t m = n - k < ZQ_STAGE_MAX ? n - k : static_cast<int32_t>(ZQ_STAGE_MAX);
                double* to = zq_stage_next(lines);
                for (int32_t i = 0; i < m; ++i)
                    to[i] = staged[k + i];
                zq_stage_push<P>(lines, m);
            }
        }
    }
    if (staging)
        zq_stage_end(lines);
    if (direct)
        vstream_done();
}

// A block of D channels whose x and y columns lie ld apart and whose state columns lie ldz
// apart (ld, ldz >= D): a group of the channels of a D' x T signal is the same block over fewer
// rows.
template <typename V>
ZQ_ALWAYS_INLINE void sos_body(const double* coef, const double* x, double* y, double* z, int32_t D, int32_t ld,
                               int32_t ldz, int32_t L, int32_t T, bool stream)
{
    if (D <= 0 || T <= 0 || L <= 0)
        return;
    alignas(ZQ_LINE_BYTES) double buf[SOS_GROUP * zq_lanes<V> * SOS_TILE];
    alignas(ZQ_LINE_BYTES) double staged[SOS_STAGED_VALUES];
    sos_tiles<V, V>(coef, x, y, z, D, ld, ldz, L, T, stream, buf, staged);
}

ZQ_ISA_VARIANTS(sos_variant, sos_body)

}  // namespace

void sos_channels(void* context, int32_t first, int32_t count, double* state, int32_t ld, double* /*scratch*/)
{
    const SosCall& c = *static_cast<const SosCall*>(context);
    sos_variant(c.isa, c.coef, c.x + first, c.y + first, state, count, c.D, ld, c.L, c.T, c.stream);
}

// A part's state goes to a block of its stack (in z, which the host gives at any alignment, two
// parts' channels would share a line at every boundary of every state column, written by both at
// every tile); the whole block on one thread keeps it in z, loaded and stored once a tile.
void sos_block_on(const SosCall* call, int32_t threads, double* z)
{
    if (call->D <= 0 || call->T <= 0)
        return;
    const zq_channel_parts parts = {sos_channels, const_cast<SosCall*>(call), call->D, threads, ZQ_SPLIT_LINES,
                                    call->y, z, 2 * call->L, ZQ_STATE_COLUMNS, nullptr, 0, SOS_BLOCK, 0,
                                    nullptr, 0, 0, 0};
    zq_run_channel_parts(&parts);
}

void sos_block(const double* coef, const double* x, double* y, double* z, int32_t D, int32_t L, int32_t T,
               int32_t max_threads)
{
    if (D <= 0 || T <= 0)
        return;
    const int64_t n = static_cast<int64_t>(D) * T;
    const int32_t threads = zq_sos_threads(D, L, T, max_threads);
    zq_first_touch_fresh(y, n, threads);
    const SosCall call = {zq_isa_best(), zq_stream_output(n), coef, x, y, D, L, T};
    sos_block_on(&call, threads, z);
}
