// The pair kernel on AVX2 (built with -mavx2, never with FMA): 4 lanes of doubles.
#include "pair_kernel.h"

#include <immintrin.h>

namespace secular::detail {

namespace {

struct Lanes {
    static constexpr int W = 4;
    using R = __m256d;
    using M = __m256d;
    static R load(const double* p) { return _mm256_loadu_pd(p); }
    static R set1(double a) { return _mm256_set1_pd(a); }
    static void store(double* p, R a) { _mm256_storeu_pd(p, a); }
    static R add(R a, R b) { return _mm256_add_pd(a, b); }
    static R sub(R a, R b) { return _mm256_sub_pd(a, b); }
    static R mul(R a, R b) { return _mm256_mul_pd(a, b); }
    static R div(R a, R b) { return _mm256_div_pd(a, b); }
    static R sqrt(R a) { return _mm256_sqrt_pd(a); }
    // VMINPD/VMAXPD return the second operand when either is NaN.
    static R min(R a, R b) { return _mm256_min_pd(a, b); }
    static R max(R a, R b) { return _mm256_max_pd(a, b); }
    static M maskNone() { return _mm256_setzero_pd(); }
    static M maskOrLess(M m, R a, R b) { return _mm256_or_pd(m, _mm256_cmp_pd(a, b, _CMP_LT_OQ)); }
    static void storeMask(unsigned char* p, M m)
    {
        const int bits = _mm256_movemask_pd(m);
        for (int k = 0; k < W; ++k) {
            p[k] = static_cast<unsigned char>((bits >> k) & 1);
        }
    }
};

}  // namespace

PairKernel pairKernelAvx2(unsigned features)
{
    return selectPairKernel<Lanes>(features);
}

}  // namespace secular::detail
