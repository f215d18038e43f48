// pointgrad's computation for many bodies at once, for the Python package:
// Rsec, the five secular rates and Rsec/Rmax of each body under the same
// planets, the bodies shared among threads.
//
// Units as the record carries them: a in AU, angles in degrees (in and out),
// masses in solar masses, rates per year and degrees per year, dMrdt in
// radians per day, Rsec in AU^2/day^2.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "secular/model.h"

namespace secdrift_py {

inline constexpr int BODY_COLUMNS = 5;         // a, e, i, lnod, lper
inline constexpr int PLANET_COLUMNS = 6;       // a, e, i, lnod, lper, m
inline constexpr int POINT_COLUMNS = 12;       // the record's twelve fields
inline constexpr int MAX_POINT_THREADS = 256;  // threads one call starts at most, its own included

// The refusal pointgrad would give for these inputs, in its words ("<what>
// is <value>; <allowed>"), or an empty string when it computes them all:
// k rows of BODY_COLUMNS and n rows of PLANET_COLUMNS. A value no deck can
// hold (NaN, an infinity) is refused first. Then the first body in row order
// whose deck pointgrad refuses gives the words, prefixed with "bodies[b]: "
// when `indexed` and the refusal is that body's own (not one every body
// meets, such as a planet's or the central mass's).
// `terms`: the extra rate terms added to every body's rates (none by default).
using PointTerms = std::vector<secular::RateTermUse>;
std::string pointRefusal(const double* bodies, std::size_t k, const double* planets, int n,
                         double Mcentral, bool indexed, const PointTerms& terms = {});

// The twelve values of pointgrad's record for every body, into out (k rows of
// POINT_COLUMNS): a, e, i, lnod, lper, dedt, didt, dlnoddt, dlperdt, dMrdt,
// Rsec, Rsec/Rmax, each the double pointgrad prints (the angles converted to
// radians and back, as it does). Every body must pass pointRefusal. `threads`
// (1..MAX_POINT_THREADS) threads share the bodies, the caller's included;
// each body is computed whole on one thread, so the values do not depend on
// how many there are. `reference` runs the core's plain reference averaging
// instead of the vectorised one: the same bits, for comparison and timing.
// When *stop becomes true the threads start no further body and the call
// returns early, the rows of the bodies not computed left as they were.
// Bodies with skip[b] != 0 are not computed either (their rows untouched);
// those alone need not pass pointRefusal. Each body is averaged as
// `averaging` says, as pointgrad --averaging does (`reference` applies to
// the sampled pairs alone); under an averaging that finds meeting orbits
// only as it averages (Gauss's rings), a body whose orbit meets a planet's gets meets[b] (k entries, if
// given) set to pointgrad's refusal, and its row is not to be used.
void pointRates(const double* bodies, std::size_t k, const double* planets, int n, double Mcentral,
                int threads, bool reference, double* out, const std::atomic<bool>* stop = nullptr,
                const char* skip = nullptr,
                const secular::AveragingMethod& averaging = secular::defaultAveraging(),
                std::string* meets = nullptr, const PointTerms& terms = {});

// Each body's refusal by pointgrad, in its words, or "" where it computes
// the body: k entries. The values must be finite, n at most 14.
std::vector<std::string> eachRefusal(const double* bodies, std::size_t k, const double* planets,
                                     int n, double Mcentral, const PointTerms& terms = {});

}  // namespace secdrift_py
