// Cost of a body's proper-element run under the evolving giant planets
// (secular/evolving.h), and of its parts, on one thread in one run:
//   BM_CompleteRd        the two complete R_D of a ring field: two calls of
//                        Boost.Math's ellint_rd (0) against carlsonRDPair (1);
//   BM_TrackedRates      one rate evaluation of a body under the track: the
//                        full evaluation with Rsec (0) against the rates
//                        alone that elements-only stages form (1);
//   BM_BodyUnderTrack    one body over 2 Myr with records every 1000 yr,
//                        elements only (as secdrift.evolve_bodies runs it),
//                        at the default error goal of the rings for the span
//                        and at looser ones: counters give the rate
//                        evaluations and rejected steps of one body.
//
//   bench_proper_body [--benchmark_filter=REGEX] [google-benchmark flags]
#include "giants.h"
#include "secular/evolving.h"
#include "secular/rings.h"

#include <benchmark/benchmark.h>

#include <boost/math/special_functions/ellint_rd.hpp>

#include <memory>
#include <random>
#include <vector>

using namespace secular;

namespace {

ElementSet body()
{
    return {2.6, 0.1, DEG * 5.0, DEG * 60.0, DEG * 120.0, 0.0};
}

const AveragingMethod& rings()
{
    return *averagingNamed("rings");
}

void BM_CompleteRd(benchmark::State& state)
{
    // Arguments as ring fields meet them: A2/A1 from 1e-3 to 1.
    std::mt19937_64 random(24);
    std::uniform_real_distribution<double> u(-3.0, 0.0);
    std::vector<double> A1(64), A2(64);
    for (int k = 0; k < 64; ++k) {
        A1[k] = 1.0;
        A2[k] = std::pow(10.0, u(random));
    }
    using namespace boost::math::policies;
    const auto policy =
        boost::math::policies::policy<domain_error<ignore_error>, pole_error<ignore_error>,
                                      overflow_error<ignore_error>, evaluation_error<ignore_error>,
                                      promote_double<false>>();
    const bool pair = state.range(0) != 0;
    for (auto _ : state) {
        double s = 0.0;
        for (int k = 0; k < 64; ++k) {
            double r1, r2;
            if (pair) {
                carlsonRDPair(A2[k], A1[k], r1, r2);
            } else {
                r1 = boost::math::ellint_rd(0.0, A2[k], A1[k], policy);
                r2 = boost::math::ellint_rd(0.0, A1[k], A2[k], policy);
            }
            s += r1 + r2;
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_CompleteRd)->Arg(0)->Arg(1)->ArgName("pair");

void BM_TrackedRates(benchmark::State& state)
{
    const std::vector<ElementSet> planets = bench::giants();
    TrackChoice choice;
    choice.averaging = &rings();
    choice.tolerance = defaultRingTolerance(2e6);
    const PlanetTrack track(planets, 1.0, choice, 1e4, trackKnotSpacing(1000.0));
    TrackedBodyRates model(track, rings(), {}, body().a);
    model.setRatesOnly(state.range(0) != 0);
    const Equinoctial eq = toEquinoctial(body());
    State x{eq.k, eq.h, eq.p, eq.q, 0.0};
    State dxdt(x.size());
    for (auto _ : state) {
        x[STATE_PER_BODY] = x[STATE_PER_BODY] == 0.0 ? 5000.0 : 0.0;
        model.rates(x, dxdt);
        benchmark::DoNotOptimize(dxdt.data());
    }
}
BENCHMARK(BM_TrackedRates)->Arg(0)->Arg(1)->ArgName("ratesonly");

// What evolveUnderTrack does for an elements-only body, with the
// evaluations counted.
void BM_BodyUnderTrack(benchmark::State& state)
{
    const std::vector<ElementSet> planets = bench::giants();
    const double span = 2e6, dt = 1000.0;
    const double goal = defaultRingTolerance(span) * static_cast<double>(state.range(0));
    TrackChoice choice;
    choice.averaging = &rings();
    choice.tolerance = defaultRingTolerance(span);
    const PlanetTrack track(planets, 1.0, choice, span, trackKnotSpacing(dt));
    choice.tolerance = goal;
    long evaluations = 0, rejected = 0;
    for (auto _ : state) {
        TrackedBodyRates inner(track, rings(), {}, body().a);
        CountingModel model(inner);
        const Equinoctial eq = toEquinoctial(body());
        State x{eq.k, eq.h, eq.p, eq.q, 0.0};
        State dxdt(x.size());
        Integrator integrator(IntegrationMethod::ADAPTIVE, goal, RecordTimes::INTERPOLATE_STATE);
        model.rates(x, dxdt);
        inner.setRatesOnly(true);
        double t = 0.0;
        for (int k = 1; k <= static_cast<int>(span / dt); ++k) {
            const double t0 = t;
            t = t + dt;
            integrator.advance(model, x, dxdt, t0, t);
            x[STATE_PER_BODY] = t;
        }
        benchmark::DoNotOptimize(x.data());
        evaluations = model.count();
        rejected = integrator.rejectedSteps();
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["rejected"] = static_cast<double>(rejected);
    state.counters["goal"] = goal;
}
BENCHMARK(BM_BodyUnderTrack)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->ArgName("goal_x")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
