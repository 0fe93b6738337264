// A double as its 64 bits and back: how results are compared, bit for bit, everywhere.
#ifndef ZQ_TESTS_DOUBLE_BITS_HPP
#define ZQ_TESTS_DOUBLE_BITS_HPP

#include <cstdint>
#include <cstring>

namespace zqtest {

inline uint64_t bits(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

inline double from_bits(uint64_t u)
{
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

}  // namespace zqtest

#endif
