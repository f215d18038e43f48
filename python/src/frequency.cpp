// The frequency analysis for the Python package (secular/frequency.h), and
// the Laplace-Lagrange modes of a set of planets (deckcheck's, as
// driftsys --check prints them). Terms cross as (k, 5) float64 arrays of
// frequency (rad/yr), |a|, phase (rad at t = 0), frequency error, |a| error;
// the unit conversions and the checks of the arguments are in
// secdrift/frequency.py. Each analysis runs with the GIL released.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

#include "bindings.h"
#include "deckcheck/check.h"
#include "secular/frequency.h"

namespace py = pybind11;

namespace secdrift_py {
namespace {

using Complex = std::complex<double>;
using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using ComplexArray = py::array_t<Complex, py::array::c_style | py::array::forcecast>;
constexpr int TERM_VALUES = 5;

py::array_t<double> termRows(const std::vector<secular::FrequencyTerm>& terms)
{
    py::array_t<double> out(
        {static_cast<py::ssize_t>(terms.size()), static_cast<py::ssize_t>(TERM_VALUES)});
    double* v = out.mutable_data();
    for (const secular::FrequencyTerm& t : terms) {
        *v++ = t.frequency;
        *v++ = t.modulus;
        *v++ = t.phase;
        *v++ = t.frequencyError;
        *v++ = t.modulusError;
    }
    return out;
}

std::vector<secular::FrequencyTerm> termsOf(const Array& rows)
{
    if (rows.ndim() != 2 || rows.shape(1) != TERM_VALUES)
        throw py::value_error("terms must be a 2-D array with 5 columns");
    std::vector<secular::FrequencyTerm> terms(static_cast<std::size_t>(rows.shape(0)));
    const double* v = rows.data();
    for (secular::FrequencyTerm& t : terms) {
        t.frequency = *v++;
        t.modulus = *v++;
        t.phase = *v++;
        t.frequencyError = *v++;
        t.modulusError = *v++;
        t.amplitude = std::polar(t.modulus, t.phase);
    }
    return terms;
}

py::array_t<double> frequencies(double t0, double dt, const ComplexArray& z, int terms, int window,
                                bool halves)
{
    if (z.ndim() != 1) throw py::value_error("z must be a 1-D array");
    secular::FrequencyOptions options;
    options.terms = terms;
    options.windowOrder = window;
    options.halves = halves;
    std::vector<secular::FrequencyTerm> found;
    std::string why;
    {
        py::gil_scoped_release unlocked;
        try {
            found = secular::analyseFrequencies(
                t0, dt, std::span<const Complex>(z.data(), static_cast<std::size_t>(z.shape(0))),
                options);
        } catch (const std::invalid_argument& err) {
            why = err.what();
        }
    }
    if (!why.empty()) throw py::value_error(why);
    return termRows(found);
}

py::array_t<double> matchModes(const std::vector<Array>& planets, double tolerance)
{
    std::vector<std::vector<secular::FrequencyTerm>> terms;
    for (const Array& a : planets)
        terms.push_back(termsOf(a));
    std::vector<secular::MeasuredMode> modes;
    {
        py::gil_scoped_release unlocked;
        modes = secular::matchModes(terms, tolerance);
    }
    std::vector<secular::FrequencyTerm> rows;
    for (const secular::MeasuredMode& m : modes)
        rows.push_back(m.term);
    return termRows(rows);
}

py::tuple properTerms(const Array& terms, const Array& modes, double tolerance)
{
    if (modes.ndim() != 1) throw py::value_error("modes must be a 1-D array");
    const std::vector<secular::FrequencyTerm> t = termsOf(terms);
    const secular::ProperTerms p = secular::properTerms(
        t, std::span<const double>(modes.data(), static_cast<std::size_t>(modes.shape(0))),
        tolerance);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    secular::FrequencyTerm none;
    none.frequency = none.modulus = none.phase = none.frequencyError = none.modulusError = nan;
    std::vector<secular::FrequencyTerm> forced;
    for (std::size_t k = 0; k < p.forced.size(); ++k)
        forced.push_back(p.forcedFound[k] ? p.forced[k] : none);
    return py::make_tuple(termRows({p.found ? p.proper : none}), termRows(forced));
}

py::dict laplaceLagrange(const Array& planets, double Mcentral)
{
    if (planets.ndim() != 2 || planets.shape(1) != 6)
        throw py::value_error("planets must be a 2-D array with 6 columns");
    std::vector<deckcheck::Orbit> orbits;
    for (py::ssize_t p = 0; p < planets.shape(0); ++p) {
        const double* r = planets.data() + p * 6;
        deckcheck::Orbit o;
        o.a = r[0];
        o.e = r[1];
        o.i = r[2];
        o.lnod = r[3];
        o.lper = r[4];
        o.m = r[5];
        orbits.push_back(o);
    }
    deckcheck::LaplaceLagrangeModes m;
    {
        py::gil_scoped_release unlocked;
        m = deckcheck::laplaceLagrangeModes(Mcentral, orbits);
    }
    if (!m.valid) {
        throw py::value_error(
            "Laplace-Lagrange theory needs a central mass > 0, at least one planet, every a > 0 "
            "and finite, every m >= 0 and no two equal a");
    }
    const auto np = static_cast<py::ssize_t>(m.g.size());
    auto matrix = [np](const std::vector<std::vector<double>>& x) {
        py::array_t<double> out({np, np});
        double* v = out.mutable_data();
        for (const auto& row : x)
            for (double c : row)
                *v++ = c;
        return out;
    };
    auto complexMatrix = [np](const std::vector<std::vector<Complex>>& x) {
        py::array_t<Complex> out({np, np});
        Complex* v = out.mutable_data();
        for (const auto& row : x)
            for (const Complex& c : row)
                *v++ = c;
        return out;
    };
    py::dict d;
    d["g"] = py::array_t<double>(np, m.g.data());
    d["s"] = py::array_t<double>(np, m.s.data());
    d["g_vectors"] = matrix(m.gVector);
    d["s_vectors"] = matrix(m.sVector);
    d["g_amplitudes"] = complexMatrix(m.gAmplitude);
    d["s_amplitudes"] = complexMatrix(m.sAmplitude);
    return d;
}

}  // namespace

void defineFrequency(py::module_& m)
{
    m.def("frequencies", &frequencies, py::arg("t0"), py::arg("dt"), py::arg("z"), py::arg("terms"),
          py::arg("window"), py::arg("halves"),
          "Laskar's frequency analysis of z sampled at t0 + k dt: a (k, 5) array of frequency "
          "(rad per time unit), |a|, phase (rad at t = 0), frequency error, |a| error.");
    m.def("match_modes", &matchModes, py::arg("planets"), py::arg("tolerance"),
          "One mode per planet from each planet's terms (secular::matchModes): (np, 5).");
    m.def("proper_terms", &properTerms, py::arg("terms"), py::arg("modes"), py::arg("tolerance"),
          "The proper term (1, 5) and the forced terms (len(modes), 5); NaN rows where none.");
    m.def("laplace_lagrange", &laplaceLagrange, py::arg("planets"), py::arg("central_mass"),
          "The Laplace-Lagrange modes of planets (n, 6): g, s (rad/yr), their eigenvectors "
          "[k, j] and the amplitudes [k, j] of mode k in planet j from the planets' elements.");
}

}  // namespace secdrift_py
