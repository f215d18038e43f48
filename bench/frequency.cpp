// The frequency analysis (secular/frequency.h) on the signal of a body's
// proper-element run: 2 Myr of records every 500 yr (4001 samples), three
// terms at 35, 28 and 4.3 arcsec/yr, asked for 3 and 6 terms, with and
// without the halves' error estimate. A body's proper elements cost two
// such analyses (z and zeta).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "secular/frequency.h"

namespace {

std::vector<std::complex<double>> bodySignal(std::size_t n, double dt)
{
    std::vector<std::complex<double>> z(n);
    const double perArcsec = 1.0 / secular::ARCSEC_PER_RADIAN;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) * dt;
        z[k] = std::polar(0.1, 35.0 * perArcsec * t + 0.3) +
               std::polar(0.03, 28.0 * perArcsec * t) + std::polar(0.01, 4.3 * perArcsec * t);
    }
    return z;
}

void analyse(benchmark::State& state)
{
    const auto z = bodySignal(4001, 500.0);
    secular::FrequencyOptions options;
    options.terms = static_cast<int>(state.range(0));
    options.halves = state.range(1) != 0;
    for (auto _ : state) {
        auto terms = secular::analyseFrequencies(0.0, 500.0, z, options);
        benchmark::DoNotOptimize(terms.data());
    }
    state.SetItemsProcessed(state.iterations());  // signals analysed
}

BENCHMARK(analyse)->ArgsProduct({{3, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
