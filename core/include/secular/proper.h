// secular/proper.h: a body's proper frequencies and elements, and the
// modes of the planets they are told from.
//
// The proper g (s) of a body is the frequency of the largest term of its
// z = e exp(i lper) (zeta = sin(i/2) exp(i lnod)) that is not at a mode of
// the planets; e_p (sin(i_p/2)) is that term's amplitude, sin i_p =
// 2 A sqrt(1 - A^2) of zeta's amplitude A. The terms at the modes are the
// forced ones (Murray & Dermott 1999, sect. 7.11: a test particle's free and
// forced elements; Knezevic & Milani 2000, CeMDA 78, 17: synthetic proper
// elements as the free terms of a frequency analysis of the integrated
// elements). The terms come from Laskar's frequency analysis
// (secular/frequency.h), the modes from the same analysis of the planets'
// own signals over the same span (matchModes).
//
// Units: frequencies in radians per year (ARCSEC_PER_RADIAN turns them into
// arcsec/yr), amplitudes the signals' own (e, sin(i/2)). Pure functions;
// the same input gives the same bits.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "secular/evolving.h"
#include "secular/frequency.h"

namespace secular {

// A body's proper values, with their accuracy estimates (the frequency
// analysis's: the largest difference from the analysis of either half).
struct ProperElements {
    bool gFound = false, sFound = false;  // false: every term of z (zeta) is at a mode
    double g = 0.0, dg = 0.0;             // rad/yr (NaN where not found)
    double e = 0.0, de = 0.0;             // e_p and its estimate
    double s = 0.0, ds = 0.0;             // rad/yr
    double sini = 0.0, dsini = 0.0;       // sin i_p and its estimate (through dA)
    ProperTerms z, zeta;                  // the proper and forced terms behind them
};

// The proper elements from the terms of a body's z and zeta and the modes
// g_k (of z), s_k (of zeta) of the planets, rad/yr; a term within
// `tolerance` (rad/yr) of a mode is forced.
ProperElements properElements(const std::vector<FrequencyTerm>& zTerms,
                              const std::vector<FrequencyTerm>& zetaTerms,
                              std::span<const double> gModes, std::span<const double> sModes,
                              double tolerance);

// z = e exp(i lper) and zeta = sin(i/2) exp(i lnod) of an orbit (radians).
std::complex<double> eccentricitySignal(const ElementSet& orbit);
std::complex<double> inclinationSignal(const ElementSet& orbit);

// The measured modes of the planets of a track, sampled at the record times
// 0, dt, 2 dt, ... (repeated addition, as evolveUnderTrack's), `records` of
// them: one g and one s per planet, rad/yr (matchModes, within the
// resolution of the span).
struct TrackModes {
    std::vector<double> g, s;
    std::vector<MeasuredMode> gTerms, sTerms;
};
TrackModes measureTrackModes(const PlanetTrack& track, double dt, std::int64_t records,
                             const FrequencyOptions& options);

// A body (radians) evolved under the track over `records` records dt
// apart (evolveUnderTrack, elements only), its z and zeta analysed and its
// proper elements told from the modes, a term within the span's resolution
// of a mode being forced. Throws StepCollapse as the integrator does, and
// NotBound when an orbit of the evolution is not an ellipse (its elements
// not finite, or e >= 1), naming the record's time.
struct NotBound {
    double t = 0.0;  // years
};
ProperElements properUnderTrack(const PlanetTrack& track, const TrackChoice& choice,
                                const ElementSet& body, double dt, std::int64_t records,
                                const TrackModes& modes, const FrequencyOptions& options,
                                const Execution& how = {});

}  // namespace secular
