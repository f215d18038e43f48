// Many massless bodies under one evolution of the planets, for the Python
// package: the planets' track integrated once (secular/evolving.h), each
// body then integrated under it on its own, the bodies shared among
// threads. A body's values are a function of its elements, the planets and
// the options alone: neither the number of bodies nor the thread count
// changes a bit of them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bindings.h"
#include "evolve.h"
#include "secular/evolving.h"
#include "textio/process.h"

namespace py = pybind11;

namespace secdrift_py {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A record's values: T, a, e, i, lnod, lper (years, AU, degrees).
constexpr int TRACKED_VALUES = 6;

secular::ElementSet radians(const double* row, double m)
{
    return secular::ElementSet{
        row[0], row[1], row[2] * secular::DEG, row[3] * secular::DEG, row[4] * secular::DEG, m};
}

// The records of every body: values (bodies, records, 6).
py::array_t<double> evolveBodies(const Array& bodies, const Array& planets, double dt,
                                 long long records, double Mcentral, const std::string& method,
                                 int threads, const std::string& averaging, bool toleranceGiven,
                                 double tolerance)
{
    if (bodies.ndim() != 2 || bodies.shape(1) != 5) {
        throw py::value_error("bodies must be a 2-D array with 5 columns");
    }
    if (planets.ndim() != 2 || planets.shape(1) != 6) {
        throw py::value_error("planets must be a 2-D array with 6 columns");
    }
    if (threads < 1) throw py::value_error("threads must be at least 1");
    if (records < 1) throw py::value_error("records must be at least 1");
    if (!(dt > 0.0) || !std::isfinite(dt)) throw py::value_error("dt must be positive and finite");
    if (!(Mcentral > 0.0) || !std::isfinite(Mcentral)) {
        throw py::value_error("central_mass must be positive and finite");
    }
    const EvolveChoice choice = evolveChoice(method, averaging, toleranceGiven, tolerance);
    if (choice.method == secular::IntegrationMethod::EULER) {
        throw py::value_error("method: evolving planets need \"rk4\" or \"adaptive\"");
    }
    const py::ssize_t nb = bodies.shape(0);
    const py::ssize_t np = planets.shape(0);
    if (np > secular::BODY_SLOTS) {
        throw py::value_error("planets: at most " + std::to_string(secular::BODY_SLOTS));
    }
    for (py::ssize_t k = 0; k < nb * 5; ++k) {
        if (!std::isfinite(bodies.data()[k])) throw py::value_error("bodies: finite values only");
    }
    for (py::ssize_t k = 0; k < np * 6; ++k) {
        if (!std::isfinite(planets.data()[k])) throw py::value_error("planets: finite values only");
    }
    std::vector<secular::ElementSet> pl;
    for (py::ssize_t p = 0; p < np; ++p) {
        const double* row = planets.data() + 6 * p;
        if (!(row[1] >= 0.0 && row[1] < 1.0) || !(row[0] > 0.0)) {
            throw py::value_error("planet " + std::to_string(p + 1) + ": a > 0 and 0 <= e < 1");
        }
        pl.push_back(radians(row, row[5]));
    }
    const double span = static_cast<double>(records) * dt;
    secular::TrackChoice how{
        choice.averaging,
        choice.method,
        secular::toleranceInForce(*choice.averaging, choice.toleranceGiven, choice.tolerance, span),
        {}};
    py::array_t<double> values(
        {nb, static_cast<py::ssize_t>(records), static_cast<py::ssize_t>(TRACKED_VALUES)});
    double* out = values.mutable_data();
    std::string refused;
    startPool();
    runReleased([&](const std::atomic<bool>* stop) {
        secular::Execution pool{};
        pool.threads = threads;
        std::unique_ptr<secular::PlanetTrack> track;
        try {
            track = std::make_unique<secular::PlanetTrack>(pl, Mcentral, how, span,
                                                           secular::trackKnotSpacing(dt), pool);
        } catch (const secular::StepCollapse& c) {
            refused = "the planets' evolution: " + textio::collapsedStep(c.t).text();
            return;
        } catch (const secular::RunawayStep& c) {
            refused = "the planets' evolution: " + textio::runawayStep(c.t).text();
            return;
        } catch (const secular::UnconvergedSolve& c) {
            refused = "the planets' evolution: " + textio::unconvergedSolve(c.t).text();
            return;
        }
        if (!track->converged()) {
            refused = "the planets' evolution: their orbits came to meet under the rings";
            return;
        }
        // Each body on one thread, its averagings on that thread alone.
        secular::Execution own{};
        own.threading = secular::Threading::CALLING_THREAD;
        own.threads = 1;
        std::atomic<py::ssize_t> next{0};
        std::mutex failure;
        auto worker = [&] {
            for (py::ssize_t b = next++; b < nb; b = next++) {
                if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
                const double* row = bodies.data() + 5 * b;
                double* v = out + b * records * TRACKED_VALUES;
                std::int64_t k = 0;
                try {
                    if (!(row[0] > 0.0) || !(row[1] >= 0.0 && row[1] < 1.0)) {
                        throw std::invalid_argument("a > 0 and 0 <= e < 1");
                    }
                    secular::evolveUnderTrack(
                        *track, how, radians(row, 0.0), dt, records,
                        [&](const secular::TrackedRecord& r) {
                            if (!r.evaluation.converged) {
                                throw std::invalid_argument(
                                    "its orbit came to meet a planet's under the rings");
                            }
                            double* w = v + k * TRACKED_VALUES;
                            w[0] = r.t;
                            w[1] = r.orbit.a;
                            w[2] = r.orbit.e;
                            w[3] = r.orbit.i / secular::DEG;
                            w[4] = secular::degreesInTurn(r.orbit.lnod);
                            w[5] = secular::degreesInTurn(r.orbit.lper);
                            ++k;
                        },
                        own, true);
                } catch (const std::exception& e) {
                    const std::lock_guard<std::mutex> hold(failure);
                    if (refused.empty()) {
                        refused = "body " + std::to_string(b) + ": " + e.what();
                    }
                    next = nb;
                    return;
                }
            }
        };
        const int count =
            static_cast<int>(std::min<py::ssize_t>(threads, std::max<py::ssize_t>(nb, 1)));
        std::vector<std::thread> pool2;
        for (int k = 1; k < count; ++k)
            pool2.emplace_back(worker);
        worker();
        for (std::thread& t : pool2)
            t.join();
        if (stop != nullptr && stop->load()) throw StopRequested{};
    });
    if (!refused.empty()) throw py::value_error(refused);
    return values;
}

}  // namespace

void defineEvolveBodies(py::module_& m)
{
    m.def("evolve_bodies", &evolveBodies, py::arg("bodies"), py::arg("planets"), py::arg("dt"),
          py::arg("records"), py::arg("central_mass"), py::arg("method"), py::arg("threads"),
          py::arg("averaging"), py::arg("tolerance_given"), py::arg("tolerance"),
          "Every body's records under one evolution of the planets: a float64 array "
          "(bodies, records, 6) of T, a, e, i, lnod, lper (degrees).");
}

}  // namespace secdrift_py
