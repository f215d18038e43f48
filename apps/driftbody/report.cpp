// driftbody --report: the conserved quantities of the run's first and last
// records (secular/invariants.h), on standard error at the run's end.
#include <algorithm>
#include <cstring>

#include "driftbody.h"
#include "secular/invariants.h"
#include "textio/invariants_report.h"

namespace driftbody {

namespace {

secular::ElementSet recordOrbit(const StepRecord& r)
{
    return secular::coreElements(secular::DegreeElements{r.a, r.e, r.i, r.lnod, r.lper, 0.0});
}

}  // namespace

void ReportObserver::record(const StepRecord& r)
{
    if (!seen_) first_ = r;
    last_ = r;
    seen_ = true;
}

void reportBodyRun(const BodyRun& run, const RunChoice& choice, const ReportObserver& records,
                   std::span<const secular::ElementSet> planetsAtEnd)
{
    if (!records.seen()) return;  // a run of no step has nothing to report
    const double M = run.settings.Mcentral;
    const std::vector<secular::ElementSet> planets = fixedPlanets(run);
    const StepRecord& a = records.first();
    const StepRecord& b = records.last();
    // The body's h_axis is taken about the planets' invariable axis at the
    // start (the deck's planets), for a run under moving planets too.
    double n[3];
    secular::invariableAxis(planets, M, n);
    const std::span<const secular::ElementSet> endPlanets =
        choice.evolvingPlanets ? planetsAtEnd : std::span<const secular::ElementSet>(planets);
    const secular::BodyInvariants start =
        secular::bodyInvariants(recordOrbit(a), M, a.Rsec, planets, choice.terms, n);
    const secular::BodyInvariants end =
        secular::bodyInvariants(recordOrbit(b), M, b.Rsec, endPlanets, choice.terms, n);
    if (choice.evolvingPlanets) {
        // The planets, a closed system, conserve their own; the body's field
        // moves with them and conserves nothing of the body's.
        textio::reportSystemInvariants(
            PROGRAM, "planets: ",
            secular::systemInvariantsUnder(*choice.averaging, planets, M, choice.terms,
                                           run.execution),
            a.T,
            secular::systemInvariantsUnder(*choice.averaging, endPlanets, M, choice.terms,
                                           run.execution),
            b.T);
        textio::reportBodyInvariants(PROGRAM, start, a.T, end, b.T,
                                     "neither (the planets evolve: the body's field changes "
                                     "with time)");
        return;
    }
    // General relativity is spherically symmetric about the star; any other
    // term is taken to break the symmetry about the planets' axis.
    const bool symmetricTerms = std::all_of(
        choice.terms.begin(), choice.terms.end(),
        [](const secular::RateTermUse& use) { return std::strcmp(use.term->name, "gr") == 0; });
    const bool axisymmetric = secular::axisymmetricPlanets(planets) && symmetricTerms;
    textio::reportBodyInvariants(PROGRAM, start, a.T, end, b.T,
                                 axisymmetric
                                     ? "E and h_axis (the planets' field is symmetric about "
                                       "their axis)"
                                     : "E only (the planets' field is not symmetric about "
                                       "their axis)");
}

}  // namespace driftbody
