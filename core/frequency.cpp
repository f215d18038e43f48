// Frequency analysis by Laskar's method (secular/frequency.h): Laskar 1988,
// A&A 198, 341 (the method on the solar system's secular solution); 1990,
// Icarus 88, 266 (its use on the planets' secular frequencies); 1993,
// Physica D 67, 257 and CeMDA 56, 191 (the windows, the Gram-Schmidt
// basis and the error of the frequencies).
#include "secular/frequency.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include <boost/math/tools/minima.hpp>

namespace secular {

namespace {

using Complex = std::complex<double>;
constexpr double PI = 3.141592653589793238462643383279502884;

// a b for finite operands: the same (ac - bd, ad + bc) as std::complex's
// product, without its recovery of infinities from NaN results, whose
// check and call the inner loops would otherwise carry (the samples are
// finite, checked on entry).
inline Complex mul(const Complex& a, const Complex& b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// In-place radix-2 FFT, F_m = sum_k x_k exp(-2 pi i k m / M), M a power of
// two (iterative Cooley-Tukey with the bit-reversed order first).
void fft(std::vector<Complex>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // The twiddles exp(-2 pi i k / n), each from its own angle so that the
    // error does not grow with the length; level len uses every (n/len)-th.
    std::vector<Complex> w(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        w[k] = std::polar(1.0, -2.0 * PI * static_cast<double>(k) / static_cast<double>(n));
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2, stride = n / len;
        for (std::size_t s = 0; s < n; s += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const Complex u = x[s + k], v = mul(x[s + k + half], w[k * stride]);
                x[s + k] = u + v;
                x[s + k + half] = u - v;
            }
        }
    }
}

// The samples' weights of the windowed inner product
//     <f, g> = sum_k W_k f_k conj(g_k),   W_k = w_k chi_p(tau_k) / sum_k w_k chi_p(tau_k),
// w_k the trapezoidal rule's weights: the discrete form of
// (1/T) integral chi_p f conj(g) dt (Laskar 1993, eq. 3), normalised so that
// a constant has unit norm.
std::vector<double> windowWeights(std::size_t n, int p)
{
    std::vector<double> W(n);
    const double span = static_cast<double>(n - 1);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double tau = static_cast<double>(k) / span - 0.5;  // in units of T
        const double trap = (k == 0 || k + 1 == n) ? 0.5 : 1.0;
        W[k] = trap * std::pow(1.0 + std::cos(2.0 * PI * tau), p);
        sum += W[k];
    }
    for (double& w : W)
        w /= sum;
    return W;
}

// exp(i nu tau_k) for every sample, tau_k = (k - (n-1)/2) dt: each block of
// 64 from its own angle and by rotation within it, which keeps the error
// within about 64 roundings however long the signal is.
void exponentials(double nu, double dt, std::size_t n, std::vector<Complex>& out)
{
    out.resize(n);
    const double mid = 0.5 * static_cast<double>(n - 1);
    const Complex step = std::polar(1.0, nu * dt);
    for (std::size_t k = 0; k < n; ++k) {
        if (k % 64 == 0) {
            out[k] = std::polar(1.0, nu * dt * (static_cast<double>(k) - mid));
        } else {
            out[k] = mul(out[k - 1], step);
        }
    }
}

Complex inner(const std::vector<Complex>& f, const std::vector<Complex>& g,
              const std::vector<double>& W)
{
    Complex s = 0.0;
    for (std::size_t k = 0; k < f.size(); ++k)
        s += W[k] * (f[k] * std::conj(g[k]));
    return s;
}

// |<r, exp(i nu tau)>|^2, the windowed overlap of what is left with one
// frequency.
double overlap(const std::vector<Complex>& rW, double nu, double dt)
{
    const std::size_t n = rW.size();
    const double mid = 0.5 * static_cast<double>(n - 1);
    const Complex step = std::polar(1.0, -nu * dt);
    Complex e, s = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        e = (k % 64 == 0) ? std::polar(1.0, -nu * dt * (static_cast<double>(k) - mid))
                          : mul(e, step);
        s += mul(rW[k], e);
    }
    return std::norm(s);
}

// The frequency of the largest term of r: the FFT's highest bin of the
// windowed signal (zero-padded to at least twice its length, so the
// bins are at most half the resolution apart), then Brent's method on
// -|overlap|^2 within one bin either side, where the true peak lies.
double strongestFrequency(const std::vector<Complex>& r, const std::vector<double>& W, double dt)
{
    const std::size_t n = r.size();
    std::vector<Complex> rW(n);
    for (std::size_t k = 0; k < n; ++k)
        rW[k] = W[k] * r[k];
    std::size_t m = 1;
    while (m < 4 * n)
        m <<= 1;
    std::vector<Complex> F(rW);
    F.resize(m, Complex(0.0, 0.0));
    fft(F);
    std::size_t best = 0;
    for (std::size_t j = 1; j < m; ++j) {
        if (std::norm(F[j]) > std::norm(F[best])) best = j;
    }
    const double bin = 2.0 * PI / (static_cast<double>(m) * dt);
    const double signedBin = best < m / 2 ? static_cast<double>(best)
                                          : static_cast<double>(best) - static_cast<double>(m);
    const double guess = signedBin * bin;
    // Brent's method works to sqrt(epsilon) relative to its variable, so it
    // is given the offset from the guess in bins: the peak, whose width is
    // the resolution, is then located to about 1e-8 of a bin, however high
    // the frequency itself.
    auto minusOverlap = [&](double x) { return -overlap(rW, guess + x * bin, dt); };
    std::uintmax_t iterations = 200;
    const auto found = boost::math::tools::brent_find_minima(
        minusOverlap, -1.0, 1.0, std::numeric_limits<double>::digits, iterations);
    return guess + found.first * bin;
}

// The analysis of one stretch (no halves).
std::vector<FrequencyTerm> analyseStretch(double t0, double dt, std::span<const Complex> z,
                                          int terms, int p)
{
    const std::size_t n = z.size();
    const std::vector<double> W = windowWeights(n, p);
    std::vector<Complex> r(z.begin(), z.end());
    const double norm0 = inner(r, r, W).real();
    std::vector<double> nus;
    std::vector<std::vector<Complex>> u;  // the orthogonal basis
    std::vector<double> uNorm;            // <u_j, u_j>
    std::vector<std::vector<Complex>> B;  // u_j = sum_m B[j][m] e_m
    std::vector<Complex> c;               // the signal's coefficient on u_j
    std::vector<Complex> e;
    for (int j = 0; j < terms; ++j) {
        // Stop once what is left is rounding: nothing more can be told.
        if (!(inner(r, r, W).real() > 1e-24 * norm0)) break;
        const double nu = strongestFrequency(r, W, dt);
        exponentials(nu, dt, n, e);
        // Modified Gram-Schmidt against the earlier basis (Laskar 1993, sec. 2.2).
        std::vector<Complex> v = e;
        std::vector<Complex> b(static_cast<std::size_t>(j) + 1, Complex(0.0, 0.0));
        b[static_cast<std::size_t>(j)] = 1.0;
        for (std::size_t m = 0; m < u.size(); ++m) {
            const Complex mu = inner(v, u[m], W) / uNorm[m];
            for (std::size_t k = 0; k < n; ++k)
                v[k] -= mu * u[m][k];
            for (std::size_t q = 0; q <= m; ++q)
                b[q] -= mu * B[m][q];
        }
        const double vv = inner(v, v, W).real();
        // A frequency the earlier terms already span (|v| at the level of
        // their rounding) adds nothing.
        if (!(vv > 1e-20)) break;
        const Complex cj = inner(r, v, W) / vv;
        for (std::size_t k = 0; k < n; ++k)
            r[k] -= cj * v[k];
        nus.push_back(nu);
        u.push_back(std::move(v));
        uNorm.push_back(vv);
        B.push_back(std::move(b));
        c.push_back(cj);
    }
    // Amplitudes on the exponentials themselves, a_m = sum_j c_j B[j][m],
    // then referred from tau = t - t_mid to the caller's clock.
    const double tMid = t0 + 0.5 * static_cast<double>(n - 1) * dt;
    std::vector<FrequencyTerm> out(nus.size());
    for (std::size_t m = 0; m < nus.size(); ++m) {
        Complex a = 0.0;
        for (std::size_t j = m; j < nus.size(); ++j)
            a += c[j] * B[j][m];
        a *= std::polar(1.0, -nus[m] * tMid);
        FrequencyTerm& t = out[m];
        t.frequency = nus[m];
        t.amplitude = a;
        t.modulus = std::abs(a);
        t.phase = std::arg(a);
    }
    return out;
}

// The difference between a term and the nearest-frequency term of a half,
// or none when the half shows none within its resolution.
const FrequencyTerm* nearest(const std::vector<FrequencyTerm>& half, double nu, double resolution)
{
    const FrequencyTerm* best = nullptr;
    for (const FrequencyTerm& t : half) {
        if (std::fabs(t.frequency - nu) <= resolution &&
            (best == nullptr || std::fabs(t.frequency - nu) < std::fabs(best->frequency - nu)))
            best = &t;
    }
    return best;
}

}  // namespace

std::vector<MeasuredMode> matchModes(const std::vector<std::vector<FrequencyTerm>>& planets,
                                     double tolerance)
{
    const std::size_t np = planets.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The candidate modes: every planet's terms, one candidate per
    // frequency (terms within the tolerance of an earlier one are the same).
    std::vector<double> candidates;
    for (const auto& terms : planets) {
        for (const FrequencyTerm& t : terms) {
            bool known = false;
            for (double f : candidates)
                known = known || std::fabs(f - t.frequency) <= tolerance;
            if (!known) candidates.push_back(t.frequency);
        }
    }
    // Planet p's term at candidate c (the largest within the tolerance) and
    // its share of the planet's signal.
    const std::size_t nc = std::max(candidates.size(), np);
    std::vector<std::vector<const FrequencyTerm*>> at(np, std::vector<const FrequencyTerm*>(nc));
    std::vector<std::vector<double>> cost(np, std::vector<double>(nc, 0.0));
    // A planet given no term of its own costs more than any share.
    constexpr double NONE = 1e3;
    for (std::size_t p = 0; p < np; ++p) {
        double largest = 0.0;
        for (const FrequencyTerm& t : planets[p])
            largest = std::max(largest, t.modulus);
        for (std::size_t c = 0; c < nc; ++c) {
            const FrequencyTerm* best = nullptr;
            if (c < candidates.size()) {
                for (const FrequencyTerm& t : planets[p]) {
                    if (std::fabs(t.frequency - candidates[c]) <= tolerance &&
                        (best == nullptr || t.modulus > best->modulus))
                        best = &t;
                }
            }
            at[p][c] = best;
            const double share =
                best == nullptr || !(largest > 0.0) ? 0.0 : best->modulus / largest;
            cost[p][c] = share > 0.0 ? std::min(-std::log(share), NONE) : NONE;
        }
    }
    // The assignment of one candidate to each planet that maximises the
    // product of the shares: each mode goes to the planet it dominates,
    // weighed against the others (so that a mode all the planets share, as
    // the invariable plane's s = 0, goes to the one whose signal it rules
    // most). Kuhn's Hungarian method with potentials, O(np^2 nc).
    const double INF = std::numeric_limits<double>::infinity();
    std::vector<double> u(np + 1, 0.0), v(nc + 1, 0.0);
    std::vector<std::size_t> owner(nc + 1, 0), way(nc + 1, 0);  // owner[c]: planet + 1
    for (std::size_t p = 1; p <= np; ++p) {
        owner[0] = p;
        std::size_t c0 = 0;
        std::vector<double> minv(nc + 1, INF);
        std::vector<char> used(nc + 1, 0);
        do {
            used[c0] = 1;
            const std::size_t p0 = owner[c0];
            double delta = INF;
            std::size_t c1 = 0;
            for (std::size_t c = 1; c <= nc; ++c) {
                if (used[c]) continue;
                const double cur = cost[p0 - 1][c - 1] - u[p0] - v[c];
                if (cur < minv[c]) {
                    minv[c] = cur;
                    way[c] = c0;
                }
                if (minv[c] < delta) {
                    delta = minv[c];
                    c1 = c;
                }
            }
            for (std::size_t c = 0; c <= nc; ++c) {
                if (used[c]) {
                    u[owner[c]] += delta;
                    v[c] -= delta;
                } else {
                    minv[c] -= delta;
                }
            }
            c0 = c1;
        } while (owner[c0] != 0);
        do {
            const std::size_t c1 = way[c0];
            owner[c0] = owner[c1];
            c0 = c1;
        } while (c0 != 0);
    }
    std::vector<MeasuredMode> out(np);
    for (std::size_t p = 0; p < np; ++p)
        out[p].planet = static_cast<int>(p);
    for (std::size_t c = 1; c <= nc; ++c) {
        if (owner[c] == 0) continue;
        const std::size_t p = owner[c] - 1;
        if (at[p][c - 1] != nullptr) {
            out[p].term = *at[p][c - 1];
        } else {
            out[p].term.frequency = out[p].term.modulus = nan;
            out[p].term.frequencyError = out[p].term.modulusError = nan;
        }
    }
    return out;
}

ProperTerms properTerms(const std::vector<FrequencyTerm>& terms, std::span<const double> modes,
                        double tolerance)
{
    ProperTerms out;
    out.forcedFound.assign(modes.size(), false);
    out.forced.assign(modes.size(), FrequencyTerm{});
    for (const FrequencyTerm& t : terms) {
        bool atMode = false;
        for (std::size_t k = 0; k < modes.size(); ++k) {
            if (!(std::fabs(t.frequency - modes[k]) <= tolerance)) continue;
            atMode = true;
            if (!out.forcedFound[k] || t.modulus > out.forced[k].modulus) {
                out.forcedFound[k] = true;
                out.forced[k] = t;
            }
        }
        if (!atMode && (!out.found || t.modulus > out.proper.modulus)) {
            out.found = true;
            out.proper = t;
        }
    }
    return out;
}

double frequencyResolution(double dt, std::size_t n)
{
    return 2.0 * PI / (static_cast<double>(n - 1) * dt);
}

std::vector<FrequencyTerm> analyseFrequencies(double t0, double dt, std::span<const Complex> z,
                                              const FrequencyOptions& options)
{
    if (z.size() < 8) throw std::invalid_argument("frequency analysis needs at least 8 samples");
    if (!(dt > 0.0) || !std::isfinite(dt) || !std::isfinite(t0))
        throw std::invalid_argument("frequency analysis needs a finite step dt > 0");
    if (options.windowOrder < 0 || options.windowOrder > 8)
        throw std::invalid_argument("the window order p must be 0 .. 8");
    if (options.terms < 1) throw std::invalid_argument("at least one term must be asked for");
    for (const Complex& v : z) {
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
            throw std::invalid_argument("frequency analysis needs finite samples");
    }
    std::vector<FrequencyTerm> whole =
        analyseStretch(t0, dt, z, options.terms, options.windowOrder);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t h = (z.size() + 1) / 2;  // each half: the first and the last h samples
    if (!options.halves || h < 8) {
        for (FrequencyTerm& t : whole)
            t.frequencyError = t.modulusError = nan;
        return whole;
    }
    const std::vector<FrequencyTerm> first =
        analyseStretch(t0, dt, z.first(h), options.terms, options.windowOrder);
    const std::vector<FrequencyTerm> second =
        analyseStretch(t0 + static_cast<double>(z.size() - h) * dt, dt, z.last(h), options.terms,
                       options.windowOrder);
    const double resolution = frequencyResolution(dt, h);
    for (FrequencyTerm& t : whole) {
        const FrequencyTerm* a = nearest(first, t.frequency, resolution);
        const FrequencyTerm* b = nearest(second, t.frequency, resolution);
        if (a == nullptr || b == nullptr) {
            t.frequencyError = t.modulusError = nan;
            continue;
        }
        t.frequencyError =
            std::max(std::fabs(a->frequency - t.frequency), std::fabs(b->frequency - t.frequency));
        t.modulusError =
            std::max(std::fabs(a->modulus - t.modulus), std::fabs(b->modulus - t.modulus));
    }
    return whole;
}

}  // namespace secular
