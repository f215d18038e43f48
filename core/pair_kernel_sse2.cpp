// The pair kernel on SSE2: 2 lanes of doubles.
#include "pair_kernel.h"

#include <immintrin.h>

namespace secular::detail {

namespace {

struct Lanes {
    static constexpr int W = 2;
    using R = __m128d;
    using M = __m128d;
    static R load(const double* p) { return _mm_loadu_pd(p); }
    static R set1(double a) { return _mm_set1_pd(a); }
    static void store(double* p, R a) { _mm_storeu_pd(p, a); }
    static R add(R a, R b) { return _mm_add_pd(a, b); }
    static R sub(R a, R b) { return _mm_sub_pd(a, b); }
    static R mul(R a, R b) { return _mm_mul_pd(a, b); }
    static R div(R a, R b) { return _mm_div_pd(a, b); }
    static R sqrt(R a) { return _mm_sqrt_pd(a); }
    // MINPD/MAXPD return the second operand when either is NaN.
    static R min(R a, R b) { return _mm_min_pd(a, b); }
    static R max(R a, R b) { return _mm_max_pd(a, b); }
    static M maskNone() { return _mm_setzero_pd(); }
    static M maskOrLess(M m, R a, R b) { return _mm_or_pd(m, _mm_cmplt_pd(a, b)); }
    static void storeMask(unsigned char* p, M m)
    {
        const int bits = _mm_movemask_pd(m);
        p[0] = static_cast<unsigned char>(bits & 1);
        p[1] = static_cast<unsigned char>((bits >> 1) & 1);
    }
};

}  // namespace

PairKernel pairKernelSse2(unsigned features)
{
    return selectPairKernel<Lanes>(features);
}

}  // namespace secular::detail
