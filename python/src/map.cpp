// secdrift._core's map entry points: secmap's map file read by secmap's own
// reader, and secmap's rows computed on the package's threads. A point
// pointgrad refuses is not computed; its row keeps the printed elements,
// its seven values are NaN and its refusal is returned in pointgrad's words.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bindings.h"
#include "evolve.h"
#include "point_rates.h"
#include "secmap.h"

namespace py = pybind11;

namespace secdrift_py {
namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The map file as arrays: its central mass [solar masses], planets (n, 6),
// bodies (k, 5) in secmap's order, the carried catalogue columns' names and,
// per point, their text as written, joined by commas.
py::dict readMap(const std::string& path)
{
    secmap::MapSpec spec;
    try {
        spec = secmap::readMap(path);
    } catch (const secmap::MapError& e) {
        throw py::value_error(e.message());
    }
    const int n = spec.base.planetCount;
    py::array_t<double> planets({static_cast<py::ssize_t>(n), py::ssize_t{PLANET_COLUMNS}});
    double* p = planets.mutable_data();
    for (int k = 0; k < n; ++k) {
        const pointgrad::PlanetElements& q = spec.base.planets[k];
        const double row[PLANET_COLUMNS] = {q.a, q.e, q.i, q.lnod, q.lper, q.m};
        for (int c = 0; c < PLANET_COLUMNS; ++c)
            p[k * PLANET_COLUMNS + c] = row[c];
    }
    py::array_t<double> bodies({static_cast<py::ssize_t>(spec.size()), py::ssize_t{BODY_COLUMNS}});
    double* b = bodies.mutable_data();
    for (std::size_t k = 0; k < spec.size(); ++k) {
        const secmap::MapSpec::Body s = spec.body(k);
        const double row[BODY_COLUMNS] = {s.a, s.e, s.i, s.lnod, s.lper};
        for (int c = 0; c < BODY_COLUMNS; ++c)
            b[k * BODY_COLUMNS + c] = row[c];
    }
    py::dict d;
    d["central_mass"] = spec.base.Mcentral;
    d["planets"] = planets;
    d["bodies"] = bodies;
    d["carried"] = spec.carried;
    d["carried_text"] = spec.carriedText;
    d["catalogue"] = spec.catalogueFile;
    // The [terms] table as (term name, parameters) pairs, for map_rates.
    py::list terms;
    for (const secular::RateTermUse& use : spec.base.terms) {
        terms.append(py::make_tuple(
            use.term->name,
            std::vector<double>(use.parameters, use.parameters + use.term->parameterCount)));
    }
    d["terms"] = terms;
    d["proper"] = spec.proper.on;
    return d;
}

// secmap's twelve values per point, (k, 12), and each point's refusal ("" if
// computed). The planets and central mass must pass pointRefusal, the bodies
// be finite (checked before this is called).
py::tuple mapRates(const Array& bodies, const Array& planets, double Mcentral, int threads,
                   bool reference, const std::string& averaging,
                   const std::vector<std::pair<std::string, std::vector<double>>>& termUses)
{
    // The terms as read_map gave them: each a term of the core's table and
    // its parameters.
    PointTerms terms;
    for (const auto& [name, parameters] : termUses) {
        secular::RateTermUse use;
        use.term = secular::rateTermNamed(name);
        if (use.term == nullptr || static_cast<int>(parameters.size()) != use.term->parameterCount)
            throw py::value_error("terms: '" + name + "' is not a rate term with those parameters");
        for (std::size_t j = 0; j < parameters.size(); ++j)
            use.parameters[j] = parameters[j];
        if (use.term->prepare != nullptr) use.term->prepare(use.parameters);
        terms.push_back(use);
    }
    if (bodies.ndim() != 2 || bodies.shape(1) != BODY_COLUMNS)
        throw py::value_error("bodies must be a 2-D array with 5 columns");
    if (planets.ndim() != 2 || planets.shape(1) != PLANET_COLUMNS)
        throw py::value_error("planets must be a 2-D array with 6 columns");
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const std::size_t k = static_cast<std::size_t>(bodies.shape(0));
    const double* b = bodies.data();
    const double* p = planets.data();
    const py::ssize_t rows = planets.shape(0);
    const int n = rows > (1 << 30) ? (1 << 30) : static_cast<int>(rows);
    const double plain[BODY_COLUMNS] = {1.0, 0.0, 0.0, 0.0, 0.0};
    const std::string common = pointRefusal(plain, 1, p, n, Mcentral, false);
    if (!common.empty()) throw py::value_error(common);
    for (std::size_t j = 0; j < k * BODY_COLUMNS; ++j) {
        if (!std::isfinite(b[j])) {
            throw py::value_error("bodies[" + std::to_string(j / BODY_COLUMNS) +
                                  "]: a map's elements are finite numbers");
        }
    }
    std::vector<std::string> why = eachRefusal(b, k, p, n, Mcentral, terms);
    std::vector<char> skip(k);
    for (std::size_t j = 0; j < k; ++j)
        skip[j] = why[j].empty() ? 0 : 1;
    py::array_t<double> out({static_cast<py::ssize_t>(k), py::ssize_t{POINT_COLUMNS}});
    double* dst = out.mutable_data();
    const secular::AveragingMethod& chosen = averagingArgument(averaging);
    const bool late = !chosen.meetingKnownUpFront;
    std::vector<std::string> meets(late ? k : 0);
    runReleased([&](const std::atomic<bool>* stop) {
        pointRates(b, k, p, n, Mcentral, threads, reference, dst, stop, skip.data(), chosen,
                   late ? meets.data() : nullptr, terms);
    });
    // Where only the average finds meeting orbits (the rings), such a point
    // is refused once averaged.
    for (std::size_t j = 0; j < meets.size(); ++j) {
        if (meets[j].empty()) continue;
        why[j] = meets[j];
        skip[j] = 1;
    }
    for (std::size_t j = 0; j < k; ++j) {
        if (!skip[j]) continue;
        pointgrad::PointInput in;
        in.a = b[j * BODY_COLUMNS];
        in.e = b[j * BODY_COLUMNS + 1];
        in.i = b[j * BODY_COLUMNS + 2];
        in.lnod = b[j * BODY_COLUMNS + 3];
        in.lper = b[j * BODY_COLUMNS + 4];
        const pointgrad::PointRecord r = secmap::printedElements(in);
        double* row = dst + j * POINT_COLUMNS;
        const double elements[BODY_COLUMNS] = {r.a, r.e, r.i, r.lnod, r.lper};
        for (int c = 0; c < BODY_COLUMNS; ++c)
            row[c] = elements[c];
        for (int c = BODY_COLUMNS; c < POINT_COLUMNS; ++c)
            row[c] = std::numeric_limits<double>::quiet_NaN();
    }
    return py::make_tuple(out, why);
}

}  // namespace

void defineMap(py::module_& m)
{
    m.def("read_map", &readMap, py::arg("path"),
          "secmap's map file as a dict: central_mass, planets (n, 6), bodies (k, 5), carried "
          "(column names), carried_text (per point), catalogue (its path, or '').");
    m.def("map_rates", &mapRates, py::arg("bodies"), py::arg("planets"), py::arg("central_mass"),
          py::arg("threads"), py::arg("reference") = false,
          py::arg("averaging") = secular::DEFAULT_AVERAGING,
          py::arg("terms") = std::vector<std::pair<std::string, std::vector<double>>>{},
          "secmap's twelve values per point, (k, 12), and the list of refusals ('' if computed); "
          "a refused point's seven values are NaN. averaging names the averaging method.");
    m.def("grid_value", &secmap::gridValue, py::arg("first"), py::arg("last"), py::arg("steps"),
          py::arg("k"), "Value k (0-based) of a secmap axis of `steps` values.");
}

}  // namespace secdrift_py
