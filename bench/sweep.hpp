// The shape sweep: the filters over the channel counts users have, at one element count, with
// blocks from the host line-aligned and 16 bytes off (as a C library's malloc places a large
// block), each shape on one thread and on the threads the call chooses, those two interleaved
// call by call; and a stream cut into blocks of 256 .. 131072 samples against one call over the
// whole signal.  Whole calls through the embedded host into blocks it reuses.
#ifndef ZQ_BENCH_SWEEP_HPP
#define ZQ_BENCH_SWEEP_HPP

namespace bench {

// quick: D = 8, 19, 64, 1024, K = 2 and 8, and two stream blocks only.
void run_sweep(bool quick);

}  // namespace bench

#endif
