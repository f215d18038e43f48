// Laskar's frequency analysis against synthetic quasi-periodic signals
// whose terms are known exactly: six terms with incommensurate frequencies
// spread over two decades, noise at 1e-8, sampled over 30 periods of the
// slowest term.
#include "secular/frequency.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Complex = std::complex<double>;

struct Term {
    double nu;  // rad per time unit
    double amplitude;
    double phase;  // rad at t = 0
};

struct SignalCase {
    const char* name;
    int windowOrder;
    double t0;  // time of the first sample
    std::vector<Term> terms;
};

// Six terms, the slowest 0.707 and the fastest 70.7 (two decades), in both
// senses of rotation, frequencies irrational ratios of each other.
const std::vector<Term> SIX = {
    {std::sqrt(0.5), 0.1, 0.3},     {-std::sqrt(3.0), 0.05, -1.1},  {std::sqrt(20.0), 0.03, 2.0},
    {-std::sqrt(125.0), 0.02, 0.7}, {std::sqrt(800.0), 0.01, -2.5}, {std::sqrt(5000.0), 0.005, 1.4},
};
// The same with a constant term, as the inclination vector of a planet has
// (the invariable plane seen from the reference plane).
std::vector<Term> withConstant()
{
    std::vector<Term> t = SIX;
    t.insert(t.begin() + 1, Term{0.0, 0.07, 0.9});
    return t;
}

const SignalCase CASES[] = {
    {"hann1", 1, 0.0, SIX},
    {"hann2", 2, 0.0, SIX},
    {"hann1_late_start", 1, 1234.5, SIX},
    {"hann2_constant_term", 2, 0.0, withConstant()},
};

class Synthetic : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Synthetic, FrequenciesAndAmplitudesOfEveryTerm)
{
    const SignalCase& c = GetParam();
    const double slowest = std::sqrt(0.5);
    const double span = 30.0 * 2.0 * M_PI / slowest;  // 30 periods of the slowest term
    const std::size_t n = 20001;                      // 12 samples per period of the fastest
    const double dt = span / static_cast<double>(n - 1);
    std::mt19937_64 random(20270104);
    auto uniform = [&random] {  // in [-0.5, 0.5), from the generator's specified bits
        return static_cast<double>(random() >> 11) * 0x1p-53 - 0.5;
    };
    std::vector<Complex> z(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = c.t0 + static_cast<double>(k) * dt;
        Complex s = 0.0;
        for (const Term& term : c.terms)
            s += std::polar(term.amplitude, term.nu * t + term.phase);
        // Noise of standard deviation 1e-8 in each part.
        z[k] = s + 1e-8 * std::sqrt(12.0) * Complex(uniform(), uniform());
    }
    secular::FrequencyOptions options;
    options.terms = static_cast<int>(c.terms.size());
    options.windowOrder = c.windowOrder;
    const auto found = secular::analyseFrequencies(c.t0, dt, z, options);
    ASSERT_EQ(found.size(), c.terms.size());
    for (const Term& term : c.terms) {
        const secular::FrequencyTerm* match = nullptr;
        for (const auto& f : found) {
            if (match == nullptr ||
                std::fabs(f.frequency - term.nu) < std::fabs(match->frequency - term.nu))
                match = &f;
        }
        SCOPED_TRACE(term.nu);
        // The goals: 1e-7 relative in frequency (absolute 1e-7 of the slowest
        // for the constant term), 1e-6 relative in amplitude.
        EXPECT_LE(std::fabs(match->frequency - term.nu),
                  1e-7 * std::max(std::fabs(term.nu), slowest));
        EXPECT_LE(std::fabs(match->modulus - term.amplitude), 1e-6 * term.amplitude);
        // The phase at t = 0 is carried from the middle of the span, where it
        // is measured: a frequency within its goal moves it by up to that
        // error times the distance.
        const double tMid = c.t0 + 0.5 * span;
        EXPECT_LE(std::fabs(std::remainder(match->phase - term.phase, 2.0 * M_PI)),
                  1e-6 + 1e-7 * std::fabs(term.nu) * tMid);
        // The halves' estimate is finite and speaks for the term: below the
        // goal here, where the terms are well separated.
        EXPECT_LE(match->frequencyError, 1e-6 * std::max(std::fabs(term.nu), slowest));
        EXPECT_LE(match->modulusError, 1e-5 * term.amplitude);
    }
}

INSTANTIATE_TEST_SUITE_P(Laskar, Synthetic, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal of fewer terms than asked for ends when what is left is rounding.
TEST(Frequency, StopsWhenTheSignalIsExhausted)
{
    const std::size_t n = 4096;
    std::vector<Complex> z(n);
    for (std::size_t k = 0; k < n; ++k)
        z[k] = std::polar(0.2, 0.05 * static_cast<double>(k));
    secular::FrequencyOptions options;
    options.terms = 5;
    const auto found = secular::analyseFrequencies(0.0, 1.0, z, options);
    ASSERT_GE(found.size(), 1u);
    // Brent's method places the peak to about 1e-8 of the window's main lobe.
    EXPECT_NEAR(found[0].frequency, 0.05, 1e-11);
    EXPECT_NEAR(found[0].modulus, 0.2, 1e-9 * 0.2);
    // Whatever follows is at that level.
    for (std::size_t j = 1; j < found.size(); ++j)
        EXPECT_LT(found[j].modulus, 1e-8 * 0.2);
}

TEST(Frequency, RefusesWhatItCannotAnalyse)
{
    std::vector<Complex> z(100, Complex(1.0, 0.0));
    secular::FrequencyOptions bad;
    EXPECT_THROW(secular::analyseFrequencies(0.0, 1.0, std::span(z).first(7)),
                 std::invalid_argument);
    EXPECT_THROW(secular::analyseFrequencies(0.0, 0.0, z), std::invalid_argument);
    EXPECT_THROW(secular::analyseFrequencies(0.0, NAN, z), std::invalid_argument);
    bad.windowOrder = 9;
    EXPECT_THROW(secular::analyseFrequencies(0.0, 1.0, z, bad), std::invalid_argument);
    z[50] = Complex(NAN, 0.0);
    EXPECT_THROW(secular::analyseFrequencies(0.0, 1.0, z), std::invalid_argument);
}

}  // namespace
