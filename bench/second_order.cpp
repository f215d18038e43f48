// Cost of one rate evaluation of the four giant planets (J2000 elements)
// with the second order in the masses, against the first-order rates alone
// (Gauss's rings and the sampled double sum), one thread, in the same run.
// The second-order term is what --second-order adds to either average.
//
//   bench_second_order [--benchmark_filter=REGEX] [google-benchmark flags]
#include "driftsys.h"
#include "secular/rings.h"
#include "secular/second_order.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace secular;

namespace {

// a, e, i, lnod, lper (degrees), m: examples/driftsys-giants.
const ElementSet GIANTS[] = {
    {5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04},
    {9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04},
    {19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05},
    {30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05},
};

std::vector<ElementSet> planets()
{
    initConstants();
    std::vector<ElementSet> p;
    for (const ElementSet& g : GIANTS)
        p.push_back({g.a, g.e, DEG * g.i, DEG * g.lnod, DEG * g.lper, g.m});
    return p;
}

void BM_FirstOrderRings(benchmark::State& state)
{
    const std::vector<ElementSet> p = planets();
    RingDrift out[4];
    for (auto _ : state) {
        ringSystemDrift(p.data(), 4, 1.0, RingQuadrature{}, out);
        for (int b = 0; b < 4; ++b) {
            benchmark::DoNotOptimize(ringElementRates(p[b], GAUSS_K2 * (1.0 + p[b].m), out[b]));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FirstOrderRings);

void BM_FirstOrderSampled(benchmark::State& state)
{
    initConstants();
    startWorkers(1);
    static driftsys::StepTables tables;
    driftsys::PlanetTable table;
    table.np = 4;
    for (int p = 1; p <= 4; ++p) {
        const ElementSet& g = GIANTS[p - 1];
        table.planet(p) = {g.a, g.e, g.i, g.lnod, g.lper, g.m};
    }
    driftsys::MutualResult out[4];
    Execution how;
    how.threads = 1;
    for (auto _ : state) {
        driftsys::stepRates(table, 1.0, tables, out, how);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FirstOrderSampled);

// The second-order term of every planet; range(0): harmonics K, range(1):
// grid points N.
void BM_SecondOrderTerm(benchmark::State& state)
{
    const std::vector<ElementSet> p = planets();
    SecondOrderGrid grid;
    grid.harmonics = static_cast<int>(state.range(0));
    grid.points = static_cast<int>(state.range(1));
    for (auto _ : state) {
        for (int b = 0; b < 4; ++b) {
            std::vector<ElementSet> others;
            for (int c = 0; c < 4; ++c) {
                if (c != b) others.push_back(p[c]);
            }
            benchmark::DoNotOptimize(secondOrderRates(
                toEquinoctial(p[b]), p[b].m, GAUSS_K2 * (1.0 + p[b].m), 1.0, others, grid));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SecondOrderTerm)->Args({10, 32})->Args({8, 24})->Args({6, 16});

}  // namespace

BENCHMARK_MAIN();
