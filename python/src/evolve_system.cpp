// driftsys's run for the Python package: the program's own loops (the
// classic Euler one, rk4 and adaptive, under either averaging) into arrays
// instead of "evolucion.sal", with the GIL released. T and every planet's
// elements are the doubles of driftsys's records; Rsec is each planet's own
// at those elements, formed as the program forms the one its records show.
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
#include "driftsys.h"
#include "evolve.h"
#include "textio/process.h"
#include "textio/record_sink.h"

namespace py = pybind11;

namespace secdrift_py {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// One planet's values at one record: T, e, i, lnod, lper, Rsec.
constexpr int SYSTEM_VALUES = 6;

// The records into an array of `rows` x n x SYSTEM_VALUES, one row per
// step: each planet's record, as driftsys commits it, one row of an
// ArraySink (its six reals T, e, i, lnod, lper and the step's last Rsec;
// its planet number, the one integer, dropped), whose last value is then
// replaced by that planet's own Rsec.
class SystemArrays : public driftsys::RunSink {
public:
    SystemArrays(double* values, std::int64_t rows, int n, const std::atomic<bool>* stop)
        : arrays_(values, SYSTEM_VALUES, nullptr, 0, rows * n),
          values_(values),
          rows_(rows),
          n_(n),
          stop_(stop)
    {}
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void records(const driftsys::PlanetTable& planets, double t, double lastRsec) override
    {
        if (row_ >= rows_) return;  // one step's records per step: never more than the rows
        driftsys::commitStepRecords(arrays_, planets, t, lastRsec);
    }
    bool wantsEveryRsec() const override { return true; }
    void everyRsec(const double* Rsec, int np) override
    {
        if (row_ >= rows_) return;
        for (int p = 1; p <= n_ && p <= np; ++p) {
            at(p)[5] = Rsec[p - 1];
        }
        ++row_;
    }
    void stepDone(const driftsys::SystemRun&) override { stopWhenAsked(); }
    void stepDone(const driftsys::SystemRun&, const driftsys::MethodLoop&) override
    {
        stopWhenAsked();
    }
    void finish() override {}
    std::int64_t rows() const { return row_; }

private:
    double* at(int p) const { return values_ + (row_ * n_ + (p - 1)) * SYSTEM_VALUES; }
    void stopWhenAsked() const
    {
        if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw StopRequested{};
    }
    textio::ArraySink arrays_;
    double* values_;
    std::int64_t rows_;
    std::int64_t row_ = 0;
    int n_;
    const std::atomic<bool>* stop_;
};

// A value no deck can hold, in the order driftsys reads its deck: the
// planet count, the planets, dt, the central mass.
std::string systemNotFinite(const double* planets, int n, double dt, double Mcentral)
{
    return planetsNotFinite(driftsys::PROGRAM, planets, n, driftsys::MAX_PLANETS, dt, Mcentral);
}

// driftsys's records of a run, with every planet's Rsec: (nsteps, n, 6).
py::array_t<double> evolveSystem(const Array& planets, double dt, long long nsteps, double Mcentral,
                                 const std::string& method, int threads,
                                 const std::string& averaging, bool toleranceGiven,
                                 double tolerance, const TermArguments& termArguments)
{
    if (planets.ndim() != 2 || planets.shape(1) != 6) {
        throw py::value_error("planets must be a 2-D array with 6 columns");
    }
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const EvolveChoice choice = evolveChoice(method, averaging, toleranceGiven, tolerance);
    const std::int32_t steps = stepCount(nsteps);
    const py::ssize_t rows = planets.shape(0);
    const int n = rows > (1 << 30) ? (1 << 30) : static_cast<int>(rows);
    const std::string bad = systemNotFinite(planets.data(), n, dt, Mcentral);
    if (!bad.empty()) throw py::value_error(bad);

    secular::DegreeElements given[driftsys::MAX_PLANETS] = {};
    for (int p = 0; p < n && p < driftsys::MAX_PLANETS; ++p) {
        const double* row = planets.data() + static_cast<std::size_t>(p) * 6;
        given[p] = {row[0], row[1], row[2], row[3], row[4], row[5]};
    }
    // The run's tables (the bank alone is 1.3 MB): one run's own.
    auto run = std::make_unique<driftsys::SystemRun>();
    run->execution = secular::Execution{};
    run->execution.threads = threads;
    const std::optional<textio::Refusal> why =
        driftsys::setUpSystemRun(*run, given, n, dt, steps, Mcentral);
    if (why) throw py::value_error(why->text());
    const std::vector<secular::RateTermUse> terms = termsArgument(termArguments);
    for (int p = 0; p < n; ++p) {
        refuseTermsFor(terms, secular::coreElements(given[p]), Mcentral, true,
                       "planet " + std::to_string(p + 1));
    }

    const double span = static_cast<double>(steps) * dt;
    const driftsys::RunChoice runChoice{
        choice.method, choice.averaging,
        secular::toleranceInForce(*choice.entry, *choice.averaging, choice.toleranceGiven,
                                  choice.tolerance, span),
        terms};

    py::array_t<double> values({static_cast<py::ssize_t>(steps), static_cast<py::ssize_t>(n),
                                static_cast<py::ssize_t>(SYSTEM_VALUES)});
    double* out = values.mutable_data();
    std::string refused;
    std::int64_t made = 0;
    startPool();
    runReleased([&](const std::atomic<bool>* stop) {
        SystemArrays sink(out, steps, n, stop);
        try {
            driftsys::evolveFreshSystem(*run, runChoice, sink);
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
    if (made != steps) throw std::logic_error("driftsys's run gave fewer records than steps");
    return values;
}

}  // namespace

void defineEvolveSystem(py::module_& m)
{
    m.def("evolve_system", &evolveSystem, py::arg("planets"), py::arg("dt"), py::arg("nsteps"),
          py::arg("central_mass"), py::arg("method"), py::arg("threads"), py::arg("averaging"),
          py::arg("tolerance_given"), py::arg("tolerance"), py::arg("terms") = TermArguments{},
          "driftsys's records of a run with every planet's Rsec: a float64 array (nsteps, n, 6) "
          "of T, e, i, lnod, lper, Rsec. Angles in degrees.");
}

}  // namespace secdrift_py
