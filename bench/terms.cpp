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

#include "giants.h"
#include "secular/model.h"
#include "secular/rings.h"

using namespace secular;

namespace {

void BM_RingsSystemEvaluation(benchmark::State& state)
{
    const std::vector<ElementSet> p = bench::giants();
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

RateTermUse useOf(int which)
{
    RateTermUse use;
    use.term = rateTermNamed(which == 0 ? "gr" : "oblateness");
    if (which > 0) {
        use.parameters[0] = 1.0e-7;                      // the Sun's J2
        use.parameters[2] = 0.00465;                     // its radius, AU
        if (which == 2) use.parameters[3] = DEG * 7.25;  // the solar equator's tilt
        use.term->prepare(use.parameters);
    }
    return use;
}

// range(0): 0 relativity, 1 oblateness about the reference pole, 2 about a
// tilted pole. The classical form as the Euler loops call the seam: the
// body formed from its elements (both forms), then the term.
void BM_TermsClassical(benchmark::State& state)
{
    const std::vector<ElementSet> p = bench::giants();
    const RateTermUse terms[1] = {useOf(static_cast<int>(state.range(0)))};
    for (auto _ : state) {
        for (const ElementSet& el : p) {
            const TermBody b = termBody(el, 1.0, true);
            RateSet r;
            addRateTerms(terms, b, r);
            benchmark::DoNotOptimize(r);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TermsClassical)->Arg(0)->Arg(1)->Arg(2)->ArgName("term");

// A rate model that adds nothing, so that the seam's own work is measured.
class Nothing : public RateModel {
public:
    void rates(const State&, State& dxdt) override
    {
        for (double& v : dxdt)
            v = 0.0;
    }
};

// The equinoctial form as rk4, adaptive and later methods call it: the whole
// of secular::TermedRateModel over the four planets' state.
void BM_TermsEquinoctial(benchmark::State& state)
{
    const std::vector<ElementSet> p = bench::giants();
    const RateTermUse terms[1] = {useOf(static_cast<int>(state.range(0)))};
    Nothing nothing;
    bench::SystemState s = bench::systemState(p);
    State& x = s.x;
    TermedRateModel model(nothing, terms, 1.0, s.a, s.m, true);
    State dxdt(x.size());
    for (auto _ : state) {
        model.rates(x, dxdt);
        benchmark::DoNotOptimize(dxdt.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TermsEquinoctial)->Arg(0)->Arg(1)->Arg(2)->ArgName("term");

}  // namespace

BENCHMARK_MAIN();
