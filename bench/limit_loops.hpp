// The loops that the machine's limits are measured with (limits.hpp): copies and writes with the
// widest vectors, chains of dependent arithmetic, and independent multiplies and adds at the peak rate.
#ifndef ZQ_BENCH_LIMIT_LOOPS_HPP
#define ZQ_BENCH_LIMIT_LOOPS_HPP

#include <cstdint>

namespace limits {

// dst[i] = src[i] for n doubles, with the widest vectors, with ordinary or streaming stores; in
// one pass from 0 to n (streams = 1), or over both halves at once (streams = 2).
void copy(const double* src, double* dst, int64_t n, bool stream, int streams = 1);
// dst[i] = value for n doubles, the same way: the write alone, as into a fresh output block.
void fill(double* dst, int64_t n, double value, bool stream);

// Runs n steps of s = s * m + c one after the other (a rounded product, then a rounded sum);
// returns s so that nothing is optimised away.
double mul_add_chain(double s, double m, double c, int64_t n);
// n steps of s = s + c one after the other.
double add_chain(double s, double c, int64_t n);
// The same two chains on vectors of the widest width, all lanes at once.
double mul_add_chain_wide(double s, double m, double c, int64_t n);
double add_chain_wide(double s, double c, int64_t n);

// n rounds of independent products (mul), sums (add) or both at once (both), at the widest
// vector width; *ops receives the number of multiplies and of adds done, in doubles.
double peak(int kind, double m, double c, int64_t n, int64_t* muls, int64_t* adds);
enum { PEAK_MUL = 0, PEAK_ADD = 1, PEAK_BOTH = 2 };

// The widest vector width used, in doubles, and its name.
int vector_doubles();
const char* vector_name();

}  // namespace limits

#endif
