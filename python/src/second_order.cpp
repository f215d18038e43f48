// The transformation between a planetary system's mean elements (those the
// secular theory evolves) and its heliocentric osculating elements, at the
// first order in the masses (secular/second_order.h).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <string>
#include <vector>

#include "bindings.h"
#include "secular/constants.h"
#include "secular/second_order.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// planets (n, 6): a AU, e, i, lnod, lper degrees, m Msun; longitudes (n)
// degrees. Returns the converted (planets, longitudes) alike.
py::tuple convert(const Array& planets, const Array& longitudes, double centralMass, bool toMean)
{
    if (planets.ndim() != 2 || planets.shape(1) != 6) {
        throw py::value_error("planets must be a 2-D array with 6 columns");
    }
    const py::ssize_t n = planets.shape(0);
    if (longitudes.ndim() != 1 || longitudes.shape(0) != n) {
        throw py::value_error("longitudes must hold one mean longitude per planet");
    }
    if (!(centralMass > 0.0) || !std::isfinite(centralMass)) {
        throw py::value_error("central_mass must be positive and finite");
    }
    auto p = planets.unchecked<2>();
    auto l = longitudes.unchecked<1>();
    std::vector<secular::OrbitAtEpoch> in(static_cast<std::size_t>(n));
    for (py::ssize_t j = 0; j < n; ++j) {
        for (int c = 0; c < 6; ++c) {
            if (!std::isfinite(p(j, c))) throw py::value_error("planets must be finite");
        }
        if (!(p(j, 0) > 0.0) || !(p(j, 1) >= 0.0 && p(j, 1) < 1.0) || !(p(j, 5) > 0.0)) {
            throw py::value_error("each planet needs a > 0, 0 <= e < 1 and m > 0");
        }
        if (!std::isfinite(l(j))) throw py::value_error("longitudes must be finite");
        in[j].orbit = {p(j, 0),
                       p(j, 1),
                       secular::DEG * p(j, 2),
                       secular::DEG * p(j, 3),
                       secular::DEG * p(j, 4),
                       p(j, 5)};
        in[j].lambda = secular::DEG * l(j);
    }
    std::vector<secular::OrbitAtEpoch> out;
    {
        py::gil_scoped_release unlocked;
        out = toMean ? secular::meanFromHeliocentric(in, centralMass)
                     : secular::heliocentricFromMean(in, centralMass);
    }
    Array rows({n, static_cast<py::ssize_t>(6)});
    Array lambdas(n);
    auto r = rows.mutable_unchecked<2>();
    auto q = lambdas.mutable_unchecked<1>();
    for (py::ssize_t j = 0; j < n; ++j) {
        const secular::ElementSet& o = out[j].orbit;
        const double angles[3] = {o.i, o.lnod, o.lper};
        r(j, 0) = o.a;
        r(j, 1) = o.e;
        for (int c = 0; c < 3; ++c)
            r(j, 2 + c) = angles[c] / secular::DEG;
        r(j, 3) = std::fmod(r(j, 3) + 360.0, 360.0);
        r(j, 4) = std::fmod(r(j, 4) + 360.0, 360.0);
        r(j, 5) = o.m;
        q(j) = std::fmod(out[j].lambda / secular::DEG + 360.0, 360.0);
    }
    return py::make_tuple(rows, lambdas);
}

}  // namespace

namespace secdrift_py {

void defineSecondOrder(py::module_& m)
{
    m.def(
        "mean_from_osculating",
        [](const Array& planets, const Array& longitudes, double centralMass) {
            return convert(planets, longitudes, centralMass, true);
        },
        py::arg("planets"), py::arg("longitudes"), py::arg("central_mass"),
        "Heliocentric osculating elements (n, 6) and mean longitudes (n), degrees, to the mean "
        "elements and mean longitudes of the secular theory: (planets, longitudes).");
    m.def(
        "osculating_from_mean",
        [](const Array& planets, const Array& longitudes, double centralMass) {
            return convert(planets, longitudes, centralMass, false);
        },
        py::arg("planets"), py::arg("longitudes"), py::arg("central_mass"),
        "Mean elements (n, 6) and mean longitudes (n), degrees, to heliocentric osculating "
        "elements and mean longitudes: (planets, longitudes).");
}

}  // namespace secdrift_py
