// secular/frequency.h: frequency analysis of a complex signal sampled at
// equal steps, by Laskar's method (Laskar 1988, A&A 198, 341; 1990, Icarus
// 88, 266; 1993, Physica D 67, 257 and CeMDA 56, 191).
//
// A quasi-periodic signal z(t) = sum_j a_j exp(i nu_j t) is taken apart one
// term at a time: the frequency of the largest term of what is left is
// first guessed from the peak of the FFT of the windowed signal, then
// refined by maximising |<z, exp(i nu t)>| (the windowed overlap) with
// Brent's method; the new exponential is made orthogonal to the earlier
// ones (Gram-Schmidt, in the windowed inner product) and its projection
// subtracted. The amplitudes a_j follow from the triangular change of
// basis. The Hann window of order p,
//     chi_p(tau) = 2^p (p!)^2 / (2p)! * (1 + cos(2 pi tau / T))^p,
// tau = t - t_mid in [-T/2, T/2], has mean 1 over the span and vanishes
// with its first 2p - 1 derivatives at both ends, so a term's frequency is
// found with an error that falls as T^-(2p+2) instead of T^-1 (Laskar 1993,
// CeMDA 56, 191, sec. 3).
//
// The signal is in the caller's units: frequencies come out in radians per
// unit of the sample times, amplitudes in the signal's unit. For the secular
// problem: z = e exp(i lper) and zeta = sin(i/2) exp(i lnod) against time
// in years give g and s in rad/yr (ARCSEC_PER_RADIAN turns them into
// arcsec/yr).
//
// Pure functions; the same input gives the same bits.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace secular {

inline constexpr double ARCSEC_PER_RADIAN = 648000.0 / 3.141592653589793238462643383279502884;

// The window order of Hann windows used unless told otherwise. p = 2: a
// strong term leaks into the search for its neighbours as (dnu T)^-(p+2)
// or faster, and Gram-Schmidt removes a term only once it is found, so the
// first terms are found in the presence of all the others. On six terms
// over two decades and a constant, 30 periods of the slowest, p = 1 leaves
// the slowest frequency 5e-7 relative off, p = 2 within 1e-8
// (tests/core/frequency_test.cpp; docs/manual/frequencies.md). p = 1
// separates terms closer together (its main lobe is narrower).
inline constexpr int DEFAULT_WINDOW_ORDER = 2;

struct FrequencyOptions {
    int terms = 8;                           // most terms to extract
    int windowOrder = DEFAULT_WINDOW_ORDER;  // p of the Hann window, 0 (none) .. 8
    bool halves = true;                      // also analyse each half for the error estimate
};

// One term a exp(i nu t) of the signal.
struct FrequencyTerm {
    double frequency = 0.0;          // nu, radians per time unit
    std::complex<double> amplitude;  // a: the term is a exp(i nu t), t the caller's clock
    double modulus = 0.0;            // |a|, the signal's unit
    double phase = 0.0;              // arg(a), radians in (-pi, pi]: the term's phase at t = 0
    // The accuracy estimate: the largest difference between this term and
    // the nearest-frequency term of the analysis of either half of the
    // span (NaN when a half shows no term within one resolution width
    // 2 pi / (T/2), or halves were not asked for).
    double frequencyError = 0.0;  // radians per time unit
    double modulusError = 0.0;    // the signal's unit
};

// The leading terms of z, sampled at t0, t0 + dt, ..., in the order they
// were extracted (largest first, as far as the window shows). Fewer than
// options.terms when the signal is exhausted (what is left is zero or
// cannot be told from the terms already found). Needs at least 8 samples,
// dt > 0 and finite samples; throws std::invalid_argument otherwise.
std::vector<FrequencyTerm> analyseFrequencies(double t0, double dt,
                                              std::span<const std::complex<double>> z,
                                              const FrequencyOptions& options = {});

// --- a system's modes and a body's proper terms ---

// A mode of a planetary system measured from its planets' signals: the
// term of planet `planet` (0-based) chosen as that planet's own mode.
struct MeasuredMode {
    int planet = 0;      // whose mode it is, 0-based
    FrequencyTerm term;  // that planet's term at the mode
};

// One mode per planet from the terms of each planet's signal (the z or the
// zeta of every planet, analysed over one span). The candidate modes are
// the terms' frequencies (those within `tolerance` of each other one); a
// term's share is its |a| over its planet's largest |a|; each planet gets
// one candidate, the assignment chosen that maximises the product of the
// shares, so that each mode goes to the planet it dominates, weighed
// against the others, and a mode every planet shows, as the invariable
// plane's s = 0, goes to the one whose signal it rules most. A planet left
// with no term of its own gets a mode with a NaN frequency.
std::vector<MeasuredMode> matchModes(const std::vector<std::vector<FrequencyTerm>>& planets,
                                     double tolerance);

// A body's proper term and its forced terms, from the terms of its z (or
// zeta) and the frequencies of the planets' modes (the same units): the
// proper term is the largest term more than `tolerance` away from every
// mode; forced[k] is the largest term within `tolerance` of mode k.
struct ProperTerms {
    bool found = false;                 // false: every term is at a mode
    FrequencyTerm proper;               // the free term: g (s) and e_p (sin(i_p/2))
    std::vector<bool> forcedFound;      // per mode
    std::vector<FrequencyTerm> forced;  // per mode (meaningful where forcedFound)
};
ProperTerms properTerms(const std::vector<FrequencyTerm>& terms, std::span<const double> modes,
                        double tolerance);

// The smallest frequency difference a span of n samples at dt tells apart:
// 2 pi / ((n - 1) dt), radians per time unit.
double frequencyResolution(double dt, std::size_t n);

}  // namespace secular
