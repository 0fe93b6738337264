// What the benchmarks measure: the cases, each one function on one shape, and the inputs of their
// calls.
#ifndef ZQ_BENCH_CASES_HPP
#define ZQ_BENCH_CASES_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "bcast_kernels.h"
#include "host.hpp"

namespace bench {

// Every case moves at least this many bytes (X read and Y written) in its measured run.
constexpr double kMinBytes = 100e6;

enum class Family { statespace, smooth, bcast, sections };

struct Case {
    std::string name;
    Family family;
    int64_t D = 0, K = 0, T = 0;  // state-space, smoothing and sections
    int64_t L = 0;                // sections: the number of second-order sections
    bool high = false;            // smoothing
    bcast_route route = BCAST_BY_ROW;  // broadcast
    bool times = false;           // broadcast
    int64_t M = 0, N = 0;         // broadcast
    bool baseline = true;         // measure the plain loops too
    int64_t elements() const { return family == Family::bcast ? M * N : D * T; }
    int64_t bytes_moved() const { return elements() * 16; }
};

// The cases of a run: the tables' grid, then the doubling series (no baseline).  The sections'
// cases are 64 x 131072 (2^23 elements), the signal of the peers' comparisons, L = 4 and 8.
std::vector<Case> cases();

// Inputs of a case, made once per benchmark.
struct Inputs {
    std::vector<mexhost::Array> arrays;
    std::vector<const mxArray*> list() const
    {
        std::vector<const mxArray*> l;
        for (const mexhost::Array& a : arrays) l.push_back(a.get());
        return l;
    }
};

Inputs make_inputs(const Case& c);

// The function a case calls.
std::string function_of(const Case& c);

// The threads a call of this case runs on, as the function chooses them (its *_thread_count.h)
// under the cap that the environment gives now.
int threads_of(const Case& c);

// The iterations that move kMinBytes.
int64_t iterations_for(const Case& c);

// The data of a host matrix.
inline double* data(const mexhost::Array& a)
{
    return static_cast<double*>(zqh_data(a.get()));
}

}  // namespace bench

#endif
