// secfreq: the frequency analysis of the records of driftbody and driftsys
// (secular/frequency.h): the leading terms of each body's z = e exp(i lper)
// and zeta = sin(i/2) exp(i lnod), a body's proper elements, a system's
// measured modes.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace secfreq {

inline constexpr const char* PROGRAM = "secfreq";
inline constexpr int EXIT_BAD_INPUT = 2;     // bad command line, or a file that cannot be analysed
inline constexpr int EXIT_NOT_ANALYSED = 3;  // printed, but some signal could not be analysed

// A file secfreq cannot use: "<file>: line <n>: <what>" (line 0: the file).
struct InputError {
    std::string file;
    int line = 0;
    std::string what;
    std::string message() const;
};

enum class RecordKind { DRIFTBODY, DRIFTSYS };

// One body's elements at every record of a run, in record order.
struct BodySeries {
    std::string name;                // "body" or "planet 3"
    int planet = 0;                  // 1.. for a planet of evolucion.sal, 0 for the body
    std::vector<double> e;           // eccentricity
    std::vector<double> i;           // inclination, degrees
    std::vector<double> lnod, lper;  // degrees
    // z = e exp(i lper), zeta = sin(i/2) exp(i lnod); NaN where a field
    // was asterisks or not finite.
    std::vector<std::complex<double>> z() const;
    std::vector<std::complex<double>> zeta() const;
    bool finite() const;
};

// One run block of a record file: its clock and its bodies.
struct RunSeries {
    RecordKind kind = RecordKind::DRIFTBODY;
    int firstLine = 0, lastLine = 0;  // line numbers (from 1) in the file
    int index = 0, count = 0;         // this block's number (from 1) and the file's blocks
    double t0 = 0.0;                  // time of the first record, years
    double dt = 0.0;                  // years between records
    std::size_t records = 0;          // records per body
    std::vector<BodySeries> bodies;
};

// Reads a driftbody.sal or an evolucion.sal (told apart by its records'
// width) and returns run block `run` (1-based; 0: the last). The records
// must be at equal times; the step and the first time are recovered from
// the printed times (RunSeries). Throws InputError.
RunSeries readRun(const std::string& file, int run);

}  // namespace secfreq
