// Cost of the extra precession terms against one secular rate evaluation,
// in the same run, one thread: the four giant planets, each planet's terms
// in both forms (classical and equinoctial) through the seam
// (secular::addRateTerms), against the rings' rates of the whole system
// (the cheapest averaging; the sampled one costs about 60 times more).
// Each term's time includes forming the body the seam hands it.
//
//   bench_terms [--benchmark_filter=REGEX] [google-benchmark flags]
//
// The ratio (terms of four planets) / (one system evaluation) is the
// fraction a term adds to an evaluation.
#include <benchmark/benchmark.h>

#include <vector>

#include "secular/model.h"
#include "secular/rings.h"

using namespace secular;

namespace {

// a, e, i, lnod, lper (degrees), m: J2000 mean elements, as the decks give them.
const ElementSet GIANTS[] = {
    {5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04},
    {9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04},
    {19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05},
    {30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05},
};

std::vector<ElementSet> giants()
{
    initConstants();
    std::vector<ElementSet> p(GIANTS, GIANTS + 4);
    for (ElementSet& el : p) {
        el.i = DEG * el.i;
        el.lnod = DEG * el.lnod;
        el.lper = DEG * el.lper;
    }
    return p;
}

void BM_RingsSystemEvaluation(benchmark::State& state)
{
    const std::vector<ElementSet> p = giants();
    RingQuadrature quad;
    RingDrift out[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(ringSystemDrift(p.data(), 4, 1.0, quad, out));
        for (int k = 0; k < 4; ++k) {
            benchmark::DoNotOptimize(ringElementRates(p[k], GAUSS_K2 * (1.0 + p[k].m), out[k]));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RingsSystemEvaluation);

// range(0): 0 relativity, 1 oblateness about the reference pole, 2 about a
// tilted pole; range(1): 0 classical form, 1 equinoctial form.
void BM_TermsOfFourPlanets(benchmark::State& state)
{
    const std::vector<ElementSet> p = giants();
    RateTermUse use;
    use.term = rateTermNamed(state.range(0) == 0 ? "gr" : "oblateness");
    if (state.range(0) > 0) {
        use.parameters[0] = 1.0e-7;                               // the Sun's J2
        use.parameters[2] = 0.00465;                              // its radius, AU
        if (state.range(0) == 2) use.parameters[3] = DEG * 7.25;  // the solar equator's tilt
        use.term->prepare(use.parameters);
    }
    const RateTermUse terms[1] = {use};
    for (auto _ : state) {
        // The body as the seam forms it for every evaluation (its
        // equinoctial state included): part of what a term costs.
        for (const ElementSet& el : p) {
            const TermBody b = termBody(el, 1.0, true);
            if (state.range(1) == 0) {
                RateSet r;
                addRateTerms(terms, b, r);
                benchmark::DoNotOptimize(r);
            } else {
                EquinoctialRates r{};
                addRateTerms(terms, b, r);
                benchmark::DoNotOptimize(r);
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TermsOfFourPlanets)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"term", "equinoctial"});

}  // namespace

BENCHMARK_MAIN();
