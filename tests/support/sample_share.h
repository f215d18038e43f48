// How much of a large random table a test runs.
//
// By default every table runs whole. The instrumented configurations
// (AddressSanitizer with UndefinedBehaviorSanitizer, ThreadSanitizer) run
// the same code ten to fifty times slower and look for faults of memory,
// undefined behaviour and races rather than for values, which the plain
// configurations check on the whole tables; they set
//   SECDRIFT_SAMPLE_DIVISOR=N
// and each random table then draws about 1/N of its samples (seeds, random
// arguments, random kill moments), at least one. No kind of case is left
// out, and no assertion changes: only repetitions of the same kind with
// other random draws are fewer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

// The divisor from SECDRIFT_SAMPLE_DIVISOR: 1 when it is unset or empty.
// A value that is not a whole number from 1 to 1000 ends the test process,
// so that a typing error never passes unseen for a smaller sample.
inline int sampleDivisor()
{
    static const int divisor = [] {
        const char* s = std::getenv("SECDRIFT_SAMPLE_DIVISOR");
        if (s == nullptr || *s == '\0') {
            return 1;
        }
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (*end != '\0' || v < 1 || v > 1000) {
            std::fprintf(stderr, "SECDRIFT_SAMPLE_DIVISOR=%s: a whole number from 1 to 1000\n", s);
            std::exit(2);
        }
        return static_cast<int>(v);
    }();
    return divisor;
}

// The share of a table of `full` random samples to run: full / divisor,
// rounded up, at least 1 (and full itself when the divisor is 1).
inline int sampleCount(int full)
{
    const int d = sampleDivisor();
    const int n = (full + d - 1) / d;
    return n < 1 ? 1 : n;
}

}  // namespace testsupport
