// Wall time of single Kepler solutions near e = 1, where the fixed-point
// iteration E <- M + e*sin E contracts slowest (M close to 0 or pi) and may
// run into the bound of 1e8 iterations before bisection finishes it (see
// core/kepler.cpp). One solution per (M, e) pair given.
//
//   bench_kepler_bound M E [M E ...]
#include "secular/core.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: bench_kepler_bound M E [M E ...]\n");
        return 2;
    }
    for (int k = 1; k + 1 < argc; k += 2) {
        const double M = std::strtod(argv[k], nullptr);
        const double e = std::strtod(argv[k + 1], nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        const double E = secular::solveKepler(M, e);
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        std::printf("M = %.17g  e = %.17g  E = %.17g  %.3f s\n", M, e, E, dt.count());
    }
    return 0;
}
