// driftbody's run for the Python package: the program's own loops (the
// classic Euler one, rk4 and adaptive, under either averaging) into arrays
// instead of "driftbody.sal", with the GIL released. Every value is the
// double driftbody writes into its record for the same deck and options.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bindings.h"
#include "driftbody.h"
#include "evolve.h"
#include "textio/process.h"
#include "textio/record_sink.h"

namespace py = pybind11;

namespace secdrift_py {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A record's doubles, in its order without enc: T, a, e, i, lnod, lper,
// dedt, didt, dlnoddt, dlperdt, Rsec, Rsec/Rmax.
constexpr int BODY_VALUES = 12;

// The records into two arrays of `rows` rows, one row per step in order.
class BodyArrays : public driftbody::RunSink {
public:
    BodyArrays(double* values, std::int32_t* enc, std::int64_t rows, const std::atomic<bool>* stop)
        : arrays_(values, BODY_VALUES, enc, 1, rows), stop_(stop)
    {}
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    // The record's fields as the program writes them, its reals into a row
    // of values and its enc into enc.
    void record(const driftbody::StepRecord& r) override
    {
        driftbody::commitStepRecord(arrays_, r);
    }
    void stepDone(const driftbody::BodyRun&) override { stopWhenAsked(); }
    void stepDone(const driftbody::MethodLoop&) override { stopWhenAsked(); }
    void finish() override {}
    std::int64_t rows() const { return arrays_.rows(); }

private:
    void stopWhenAsked() const
    {
        if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw StopRequested{};
    }
    textio::ArraySink arrays_;
    const std::atomic<bool>* stop_;
};

// A value no deck can hold, in the order driftbody reads its deck: the
// test body, the planet count, the planets, dt, the central mass.
std::string bodyNotFinite(const double* body, const double* planets, int n, double dt,
                          double Mcentral)
{
    static const char* const BODY[] = {"a", "e", "i", "lnod", "lper"};
    for (int c = 0; c < 5; ++c) {
        if (!std::isfinite(body[c])) {
            return notFinite(driftbody::PROGRAM, std::string(BODY[c]) + " of the test body",
                             body[c]);
        }
    }
    return planetsNotFinite(driftbody::PROGRAM, planets, n, driftbody::MAX_PLANETS, dt, Mcentral);
}

// driftbody's records of a run: (values (nsteps, 12), enc (nsteps,)).
py::tuple evolveBody(const Array& body, const Array& planets, double dt, long long nsteps,
                     double Mcentral, const std::string& method, int threads,
                     const std::string& averaging, bool toleranceGiven, double tolerance,
                     const TermArguments& termArguments)
{
    if (body.ndim() != 1 || body.shape(0) != 5) {
        throw py::value_error("body must be a 1-D array of 5 values");
    }
    if (planets.ndim() != 2 || planets.shape(1) != 6) {
        throw py::value_error("planets must be a 2-D array with 6 columns");
    }
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const EvolveChoice choice = evolveChoice(method, averaging, toleranceGiven, tolerance);
    const std::int32_t steps = stepCount(nsteps);
    const py::ssize_t rows = planets.shape(0);
    const int n = rows > (1 << 30) ? (1 << 30) : static_cast<int>(rows);
    const std::string bad = bodyNotFinite(body.data(), planets.data(), n, dt, Mcentral);
    if (!bad.empty()) throw py::value_error(bad);

    const double* b = body.data();
    const secular::DegreeElements test{b[0], b[1], b[2], b[3], b[4], 0.0};
    secular::DegreeElements given[driftbody::MAX_PLANETS] = {};
    for (int p = 0; p < n && p < driftbody::MAX_PLANETS; ++p) {
        const double* row = planets.data() + static_cast<std::size_t>(p) * 6;
        given[p] = {row[0], row[1], row[2], row[3], row[4], row[5]};
    }
    // The core's tables (the samples alone are 320 KB): one run's own.
    auto run = std::make_unique<driftbody::BodyRun>();
    run->execution = secular::Execution{};
    run->execution.threads = threads;
    const std::optional<textio::Refusal> why =
        driftbody::setUpBodyRun(*run, test, given, n, dt, steps, Mcentral);
    if (why) throw py::value_error(why->text());
    const std::vector<secular::RateTermUse> terms = termsArgument(termArguments);
    refuseTermsFor(terms, secular::coreElements(test), Mcentral, false, "the test body");

    const double span = static_cast<double>(steps) * dt;
    const driftbody::RunChoice runChoice{
        choice.method, choice.averaging,
        secular::toleranceInForce(*choice.entry, *choice.averaging, choice.toleranceGiven,
                                  choice.tolerance, span),
        terms};

    py::array_t<double> values(
        {static_cast<py::ssize_t>(steps), static_cast<py::ssize_t>(BODY_VALUES)});
    py::array_t<std::int32_t> enc(static_cast<py::ssize_t>(steps));
    double* valuesOut = values.mutable_data();
    std::int32_t* encOut = enc.mutable_data();
    std::string refused;
    std::int64_t made = 0;
    startPool();
    runReleased([&](const std::atomic<bool>* stop) {
        BodyArrays sink(valuesOut, encOut, steps, stop);
        try {
            driftbody::evolveFreshBody(*run, runChoice, sink);
        } catch (const textio::Refusal& r) {
            refused = r.text();
        } catch (const secular::StepCollapse& c) {
            refused = textio::collapsedStep(c.t).text();
        } catch (const secular::UnconvergedSolve& c) {
            refused = textio::unconvergedSolve(c.t).text();
        } catch (const secular::RunawayStep& c) {
            refused = textio::runawayStep(c.t).text();
        }
        made = sink.rows();
    });
    if (!refused.empty()) throw py::value_error(refused);
    if (made != steps) throw std::logic_error("driftbody's run gave fewer records than steps");
    return py::make_tuple(values, enc);
}

}  // namespace

void defineEvolveBody(py::module_& m)
{
    m.def("evolve_body", &evolveBody, py::arg("body"), py::arg("planets"), py::arg("dt"),
          py::arg("nsteps"), py::arg("central_mass"), py::arg("method"), py::arg("threads"),
          py::arg("averaging"), py::arg("tolerance_given"), py::arg("tolerance"),
          py::arg("terms") = TermArguments{},
          "driftbody's records of a run: (values, enc), values a float64 array (nsteps, 12) of "
          "T, a, e, i, lnod, lper, dedt, didt, dlnoddt, dlperdt, Rsec, ratio, enc int32 "
          "(nsteps,). Angles in degrees.");
}

}  // namespace secdrift_py
