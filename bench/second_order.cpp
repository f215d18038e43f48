// Cost of one rate evaluation of the four giant planets (examples/
// driftsys-giants) with --second-order against the same evaluation
// without it, in the same run, one thread: the system's equinoctial rates
// as rk4 and adaptive take them (secular::TermedRateModel over each
// averaging's mutual rates), and as the classic Euler loop takes them (the
// mutual classical rates, then the seam), under the sampled average (the
// default) and Gauss's rings. The ratio .../second:1 over .../second:0 is
// what the term multiplies an evaluation's cost by.
//
// BM_SecondOrderTerm times the term's own work for the four planets at other
// grids (harmonics K, points N), each evaluation a new state (the pairs
// shared between the bodies of one state, not between states).
//
//   bench_second_order [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
#include "giants.h"
#include "secular/model.h"
#include "secular/second_order.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace secular;

namespace {

// The averaged rates of the system as rk4 and adaptive call them.
class Averaged : public RateModel {
public:
    Averaged(MutualRates& mutual, std::size_t n, const Execution& how)
        : mutual_(mutual), at_(n), how_(how)
    {}
    void rates(const State& x, State& dxdt) override
    {
        mutual_.equinoctial(x, at_.data(), how_);
        for (std::size_t p = 0; p < at_.size(); ++p) {
            const EquinoctialRates& r = at_[p].state;
            dxdt[4 * p] = r.dkdt;
            dxdt[4 * p + 1] = r.dhdt;
            dxdt[4 * p + 2] = r.dpdt;
            dxdt[4 * p + 3] = r.dqdt;
        }
    }

private:
    MutualRates& mutual_;
    std::vector<BodyEvaluation> at_;
    Execution how_;
};

// range(0): 0 sampled, 1 rings; range(1): 1 with --second-order. Each
// iteration nudges the state by one part in 1e15 and back, so that no
// evaluation reuses the last one's pairs.
void BM_Evaluation(benchmark::State& state)
{
    const std::vector<ElementSet> p = bench::giants();
    const AveragingMethod& averaging = *averagingNamed(state.range(0) == 0 ? "sampled" : "rings");
    const std::unique_ptr<MutualRates> mutual = averaging.mutual(p, 1.0);
    Execution how;
    how.threads = 1;
    Averaged averaged(*mutual, p.size(), how);
    std::vector<RateTermUse> terms;
    if (state.range(1) == 1) terms.push_back({rateTermNamed("second-order"), {}});
    bench::SystemState s = bench::systemState(p);
    State& x = s.x;
    TermedRateModel model(averaged, terms, 1.0, s.a, s.m, true);
    State dxdt(x.size());
    const double k0 = x[0];
    bool nudge = false;
    for (auto _ : state) {
        x[0] = nudge ? k0 * (1.0 + 1e-15) : k0;
        nudge = !nudge;
        model.rates(x, dxdt);
        benchmark::DoNotOptimize(dxdt.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Evaluation)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"rings", "second"});

// The same as the classic Euler loop takes it: the mutual classical rates,
// then each planet's terms through the seam in the classical form.
void BM_EulerEvaluation(benchmark::State& state)
{
    std::vector<ElementSet> p = bench::giants();
    const AveragingMethod& averaging = *averagingNamed(state.range(0) == 0 ? "sampled" : "rings");
    const std::unique_ptr<MutualRates> mutual = averaging.mutual(p, 1.0);
    Execution how;
    how.threads = 1;
    std::vector<RateTermUse> terms;
    if (state.range(1) == 1) terms.push_back({rateTermNamed("second-order"), {}});
    std::vector<BodyEvaluation> out(p.size());
    const double e0 = p[0].e;
    bool nudge = false;
    std::vector<ElementSet> others;
    for (auto _ : state) {
        p[0].e = nudge ? e0 * (1.0 + 1e-15) : e0;
        nudge = !nudge;
        mutual->classical(p, out.data(), how);
        if (!terms.empty()) {
            for (std::size_t b = 0; b < p.size(); ++b) {
                others.clear();
                for (std::size_t c = 0; c < p.size(); ++c) {
                    if (c != b) others.push_back(p[c]);
                }
                addRateTerms(terms, termBody(p[b], 1.0, true, others), out[b].rates);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EulerEvaluation)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"rings", "second"});

// A test body at 2.75 AU (e 0.12, i 8 degrees) under the four giants, as
// driftbody and secmap evaluate one: its averaged rates, then the term's
// through the seam (the planets' samples and divisors kept from the last
// evaluation, as under fixed planets).
void BM_TestBodyEvaluation(benchmark::State& state)
{
    const std::vector<ElementSet> p = bench::giants();
    const AveragingMethod& averaging = *averagingNamed(state.range(0) == 0 ? "sampled" : "rings");
    const std::unique_ptr<FixedPlanetRates> fixed = averaging.fixedPlanets(p, 1.0);
    Execution how;
    how.threads = 1;
    std::vector<RateTermUse> terms;
    if (state.range(1) == 1) terms.push_back({rateTermNamed("second-order"), {}});
    const ElementSet body{2.75, 0.12, DEG * 8.0, DEG * 200.0, DEG * 310.0, 0.0};
    Equinoctial x = toEquinoctial(body);
    const double k0 = x.k;
    bool nudge = false;
    for (auto _ : state) {
        x.k = nudge ? k0 * (1.0 + 1e-15) : k0;
        nudge = !nudge;
        BodyEvaluation r = fixed->equinoctial(x, how);
        addRateTerms(terms, termBody(x, 0.0, 1.0, false, p), r.state);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TestBodyEvaluation)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"rings", "second"});

// The term alone for every planet; range(0): harmonics K, range(1): grid
// points N.
void BM_SecondOrderTerm(benchmark::State& state)
{
    std::vector<ElementSet> p = bench::giants();
    SecondOrderGrid grid;
    grid.harmonics = static_cast<int>(state.range(0));
    grid.points = static_cast<int>(state.range(1));
    const double e0 = p[0].e;
    bool nudge = false;
    for (auto _ : state) {
        p[0].e = nudge ? e0 * (1.0 + 1e-15) : e0;
        nudge = !nudge;
        for (int b = 0; b < 4; ++b) {
            std::vector<ElementSet> others;
            for (int c = 0; c < 4; ++c) {
                if (c != b) others.push_back(p[c]);
            }
            benchmark::DoNotOptimize(secondOrderRates(
                toEquinoctial(p[b]), p[b], GAUSS_K2 * (1.0 + p[b].m), 1.0, others, grid));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SecondOrderTerm)->Args({10, 32})->Args({8, 24})->Args({6, 16});

}  // namespace

BENCHMARK_MAIN();
