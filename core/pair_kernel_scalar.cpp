// The pair kernel in plain C++: four independent lanes, for processors
// without a vector unit the dispatcher knows (and as a baseline everywhere).
#include "pair_kernel.h"

namespace secular::detail {

namespace {

struct LanesScalar {
    static constexpr int W = 4;
    struct R {
        double v[W];
    };
    struct M {
        unsigned char v[W];
    };
    static R load(const double* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static R set1(double a) { return {{a, a, a, a}}; }
    static void store(double* p, const R& a)
    {
        for (int k = 0; k < W; ++k) {
            p[k] = a.v[k];
        }
    }
    static R add(const R& a, const R& b)
    {
        R r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = a.v[k] + b.v[k];
        }
        return r;
    }
    static R sub(const R& a, const R& b)
    {
        R r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = a.v[k] - b.v[k];
        }
        return r;
    }
    static R mul(const R& a, const R& b)
    {
        R r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = a.v[k] * b.v[k];
        }
        return r;
    }
    static R div(const R& a, const R& b)
    {
        R r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = a.v[k] / b.v[k];
        }
        return r;
    }
    static R sqrt(const R& a)
    {
        R r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = __builtin_sqrt(a.v[k]);
        }
        return r;
    }
    static R min(const R& a, const R& b)
    {
        R r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = a.v[k] < b.v[k] ? a.v[k] : b.v[k];
        }
        return r;
    }
    static R max(const R& a, const R& b)
    {
        R r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = a.v[k] > b.v[k] ? a.v[k] : b.v[k];
        }
        return r;
    }
    static M maskNone() { return {{0, 0, 0, 0}}; }
    static M maskOrLess(const M& m, const R& a, const R& b)
    {
        M r;
        for (int k = 0; k < W; ++k) {
            r.v[k] = static_cast<unsigned char>(m.v[k] | (a.v[k] < b.v[k] ? 1 : 0));
        }
        return r;
    }
    static void storeMask(unsigned char* p, const M& m)
    {
        for (int k = 0; k < W; ++k) {
            p[k] = m.v[k];
        }
    }
};

}  // namespace

PairKernel pairKernelScalar(unsigned features)
{
    return selectPairKernel<LanesScalar>(features);
}

}  // namespace secular::detail
