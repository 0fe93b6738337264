// Compiled twice for 32-bit Windows by this folder's CMakeLists, once with x87 doubles and a
// 16-byte aligned stack assumed on entry and once with the project's 32-bit flags, to show that
// the checks of 32-bit code in test_windows_binaries.cpp tell the two apart.
#include <emmintrin.h>

void keep(__m128d* v);

// Double arithmetic: x87 instructions, or SSE2 with -mfpmath=sse.
double blend(double a, double b, double c)
{
    return a * b + c;
}

// A 16-byte stack slot whose address escapes, later an operand of addpd, which needs it aligned:
// only a realigned stack makes that safe when the caller promises 4-byte alignment.
void spill(const double* x, double* y)
{
    __m128d v = _mm_loadu_pd(x);
    keep(&v);
    _mm_storeu_pd(y, _mm_add_pd(_mm_loadu_pd(y), v));
}
