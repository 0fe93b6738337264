// The instruction-set level of the kernels' run-time dispatch.
#include "simd.h"

// ZQ_ISA_MAX: the highest level a build of the MEX files may use.  Ordinary builds leave it
// unset; the test trees link extra copies of every MEX file with a lower cap
// (cmake/modules/ZqMex.cmake) so that the suites run each variant this processor has, the
// remainder paths of each included.
#ifndef ZQ_ISA_MAX
#  define ZQ_ISA_MAX ZQ_ISA_AVX512
#endif

int zq_isa_best(void)
{
    const int detected = zq_isa_detected();
    return detected < ZQ_ISA_MAX ? detected : ZQ_ISA_MAX;
}
