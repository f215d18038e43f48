// The E, F and free-form real writers against the C library's printf, byte
// for byte: random doubles over every exponent (bit patterns, so subnormals,
// infinities and NaNs with payloads come in), values at the scale of each
// field and just past its width, exact decimal ties (a 5 exactly in the
// first digit not shown) with their neighbours one unit in the last place
// away, and the doubles nearest to decimal ties, whose rounding hangs on
// bits far below the shown digits. The reference is the writers as they
// were, built on snprintf (printf_fields.cpp). A last case runs the writers
// under each directed rounding mode, which printf follows and they do not.
//
// Each case prints how many doubles it compared. Under the sanitizers the
// counts are a tenth (the comparison is the same; only its reach
// shrinks, to keep the suite fast).
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "printf_fields.h"
#include "textio/freeform.h"
#include "textio/record.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PRINTF_AGREEMENT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PRINTF_AGREEMENT_SANITIZED 1
#endif
#endif

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

#ifdef PRINTF_AGREEMENT_SANITIZED
constexpr int SCALE_DOWN = 10;
#else
constexpr int SCALE_DOWN = 1;
#endif

struct Field {
    char letter;  // 'E', 'F', or 'G' for a free-form real
    int w;
    int d;
};

std::string label(const Field& f)
{
    if (f.letter == 'G') return "free-form real";
    return std::string(1, f.letter) + std::to_string(f.w) + "." + std::to_string(f.d);
}

// For the names of the parameterised cases.
void PrintTo(const Field& f, std::ostream* os)
{
    *os << label(f);
}

std::string ours(const Field& f, double v)
{
    char buf[textio::RECORD_CAPACITY];
    std::size_t n = 0;
    switch (f.letter) {
        case 'E':
            n = textio::formatEField(f.w, f.d, v, buf);
            break;
        case 'F':
            n = textio::formatFField(f.w, f.d, v, buf);
            break;
        default:
            n = textio::formatFreeReal(v, buf);
    }
    return std::string(buf, n);
}

std::string reference(const Field& f, double v)
{
    char buf[textio::RECORD_CAPACITY];
    std::size_t n = 0;
    switch (f.letter) {
        case 'E':
            n = printf_fields::formatEField(f.w, f.d, v, buf);
            break;
        case 'F':
            n = printf_fields::formatFField(f.w, f.d, v, buf);
            break;
        default:
            n = printf_fields::formatFreeReal(v, buf);
    }
    return std::string(buf, n);
}

// Compares one double (and its negative) through a field; counts and shows
// the first few disagreements.
class Comparison {
public:
    explicit Comparison(const Field& f) : field_(f) {}
    void check(double v)
    {
        one(v);
        one(-v);
    }
    std::uint64_t compared() const { return compared_; }
    std::uint64_t failures() const { return failures_; }

private:
    void one(double v)
    {
        ++compared_;
        const std::string got = ours(field_, v);
        const std::string want = reference(field_, v);
        if (got == want) return;
        if (++failures_ <= 10) {
            ADD_FAILURE() << label(field_) << " of " << std::hexfloat << v << std::defaultfloat
                          << " (" << v << "): [" << got << "], printf gives [" << want << "]";
        }
    }
    Field field_;
    std::uint64_t compared_ = 0;
    std::uint64_t failures_ = 0;
};

// The digits a field shows: d significant ones for E and for the free-form
// real (9), d after the point for F.
int shownDigits(const Field& f)
{
    return f.letter == 'G' ? 9 : f.d;
}

// A random integer with exactly n decimal digits (1 <= n <= 18).
std::uint64_t digitsOf(std::mt19937_64& g, int n)
{
    std::uint64_t low = 1;
    for (int k = 1; k < n; ++k)
        low *= 10;
    return std::uniform_int_distribution<std::uint64_t>(low, low * 10 - 1)(g);
}

// Every exact tie of a field among doubles whose odd part fits 53 bits: the
// value (2k + 1) * 10^q / 2, with k of exactly `digits` digits for an
// E-like field and of any length for F. For q >= 0 it is
// (2k + 1) * 5^q * 2^(q-1); for q = -p < 0 it is representable only when
// 5^p divides 2k + 1 = m * 5^p, and it is then m / 2^(p+1).
void exactTies(const Field& f, int count, std::mt19937_64& g, Comparison& c)
{
    const int digits = shownDigits(f);
    const bool fixed = f.letter == 'F';
    for (int n = 0; n < count; ++n) {
        double tie = 0.0;
        if (fixed) {
            // k + 1/2 units of 10^-d: m / 2^(d+1) for odd m.
            const int bitsOfM = std::uniform_int_distribution<int>(1, 53)(g);
            std::uint64_t m = (g() >> (64 - bitsOfM)) | 1;
            tie = std::ldexp(static_cast<double>(m), -(f.d + 1));
        } else if (digits <= 15 && (g() & 1) != 0) {
            // q >= 0: (2k + 1) * 5^q < 2^53.
            const std::uint64_t odd = 2 * digitsOf(g, digits) + 1;
            std::vector<int> qs;
            std::uint64_t scaled = odd;
            for (int q = 0; scaled < (std::uint64_t{1} << 53); ++q) {
                qs.push_back(q);
                scaled *= 5;
            }
            if (qs.empty()) continue;
            const int q = qs[g() % qs.size()];
            std::uint64_t value = odd;
            for (int k = 0; k < q; ++k)
                value *= 5;
            tie = std::ldexp(static_cast<double>(value), q - 1);
        } else {
            // q = -p < 0: 2k + 1 = m * 5^p with k of `digits` digits.
            const int p = std::uniform_int_distribution<int>(1, 22)(g);
            double five = 1.0;
            for (int k = 0; k < p; ++k)
                five *= 5.0;  // exact up to 5^22
            const double low = 2.0 * std::pow(10.0, digits - 1) + 1.0;
            const double high = 2.0 * std::pow(10.0, digits) - 1.0;
            const double mLow = std::ceil(low / five), mHigh = std::floor(high / five);
            if (mHigh < mLow || mHigh > 9007199254740991.0) continue;
            std::uint64_t m = std::uniform_int_distribution<std::uint64_t>(
                static_cast<std::uint64_t>(mLow), static_cast<std::uint64_t>(mHigh))(g);
            m |= 1;
            if (static_cast<double>(m) > mHigh) m -= 2;
            if (static_cast<double>(m) < mLow) continue;
            tie = std::ldexp(static_cast<double>(m), -(p + 1));
        }
        c.check(tie);
        c.check(std::nextafter(tie, 0.0));
        c.check(std::nextafter(tie, INF));
    }
}

// The double nearest to a decimal tie: digits, then a 5, at a random decade.
// Its exact value lies a fraction of a unit in the last place from the tie,
// on either side, so only the exact binary value decides its rounding.
void nearTies(const Field& f, int count, std::mt19937_64& g, Comparison& c)
{
    const int digits = std::min(shownDigits(f), 17);
    for (int n = 0; n < count; ++n) {
        char text[64];
        if (f.letter == 'F') {
            // An integer part of 0 to 8 digits, d decimals (at most 17), then the 5.
            const int whole = std::uniform_int_distribution<int>(0, 8)(g);
            const std::uint64_t integer = whole == 0 ? 0 : digitsOf(g, whole);
            const int decimals = std::min(f.d, 17);
            std::snprintf(text, sizeof text, "%" PRIu64 ".", integer);
            std::string t = text;
            for (int k = 0; k < decimals; ++k)
                t += static_cast<char>('0' + g() % 10);
            t += '5';
            c.check(std::strtod(t.c_str(), nullptr));
            continue;
        } else {
            const int decade = std::uniform_int_distribution<int>(-330, 310)(g);
            std::snprintf(text, sizeof text, "%" PRIu64 "5e%d", digitsOf(g, digits), decade);
        }
        c.check(std::strtod(text, nullptr));
    }
}

// Values at the scale of the field: magnitudes spread evenly in log over a
// few decades either side of the shown digits and the field's width.
void atScale(const Field& f, int count, std::mt19937_64& g, Comparison& c)
{
    const double top = f.letter == 'F' ? f.w - f.d + 1.0 : 20.0;
    const double bottom = f.letter == 'F' ? -f.d - 3.0 : -20.0;
    std::uniform_real_distribution<double> decade(bottom, top);
    for (int n = 0; n < count; ++n)
        c.check(std::pow(10.0, decade(g)));
    // Just below and at the powers of ten, where a carry adds a digit.
    for (int p = -30; p <= 30; ++p) {
        double v = std::pow(10.0, p);
        for (int k = 0; k < 4; ++k) {
            c.check(v);
            v = std::nextafter(v, 0.0);
        }
    }
}

// Uniform 64-bit patterns: every exponent alike, subnormals, infinities,
// NaNs with any payload and either sign bit.
void bitPatterns(int count, std::mt19937_64& g, Comparison& c)
{
    for (int n = 0; n < count; ++n)
        c.check(std::bit_cast<double>(g()));
    for (const double v : {0.0, INF, NaN, 4.9406564584124654e-324, 2.2250738585072009e-308,
                           2.2250738585072014e-308, 1.7976931348623157e308})
        c.check(v);
}

void compare(const Field& f, int random, int ties)
{
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);  // the mode the programs set and printf obeys
    std::mt19937_64 g(0x7ec0f3a7u + static_cast<unsigned>(f.w * 131 + f.d * 7 + f.letter));
    Comparison c(f);
    bitPatterns(random / SCALE_DOWN, g, c);
    atScale(f, random / SCALE_DOWN, g, c);
    exactTies(f, ties / SCALE_DOWN, g, c);
    nearTies(f, ties / SCALE_DOWN, g, c);
    std::cout << label(f) << ": " << c.compared() << " doubles compared, " << c.failures()
              << " differ\n";
    EXPECT_EQ(c.failures(), 0U);
}

// The fields of the three programs' records, and the console time line.
class ProgramField : public ::testing::TestWithParam<Field> {};

TEST_P(ProgramField, AgreesWithPrintf)
{
    compare(GetParam(), 150000, 100000);
}

INSTANTIATE_TEST_SUITE_P(Records, ProgramField,
                         ::testing::Values(Field{'E', 12, 5}, Field{'E', 15, 6}, Field{'E', 18, 9},
                                           Field{'E', 18, 10}, Field{'F', 8, 3}, Field{'F', 8, 5},
                                           Field{'F', 9, 4}, Field{'F', 10, 3}, Field{'G', 0, 0}),
                         [](const ::testing::TestParamInfo<Field>& info) {
                             const Field& f = info.param;
                             if (f.letter == 'G') return std::string("FreeFormReal");
                             return std::string(1, f.letter) + std::to_string(f.w) + "_" +
                                    std::to_string(f.d);
                         });

// The digits do not hang on the rounding mode in effect, unlike printf's:
// under each directed mode the writers give the texts printf gives under
// round-to-nearest (the mode the programs set; the Python package runs in
// its interpreter's).
TEST_P(ProgramField, DoesNotDependOnTheRoundingMode)
{
    const Field f = GetParam();
    std::mt19937_64 g(0x51ad0u);
    std::vector<double> values;
    for (int n = 0; n < 20000 / SCALE_DOWN; ++n) {
        values.push_back(std::bit_cast<double>(g()));
        values.push_back(
            std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 90) - 70));
    }
    std::uint64_t failures = 0;
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const double v : values) {
            const std::string want = reference(f, v);
            ASSERT_EQ(std::fesetround(mode), 0);
            const std::string got = ours(f, v);
            std::fesetround(FE_TONEAREST);
            if (got != want && ++failures <= 10) {
                ADD_FAILURE() << label(f) << " of " << std::hexfloat << v << " under mode " << mode
                              << ": [" << got << "], printf at nearest gives [" << want << "]";
            }
        }
    }
    EXPECT_EQ(failures, 0U);
}

// Every precision a layout may carry (the Python package takes any layout),
// each at widths that leave no room for the leading 0 or the sign, just
// enough, and plenty.
TEST(EveryPrecision, EFieldsAgreeWithPrintf)
{
    for (int d = 1; d <= textio::FIELD_DECIMALS_CAPACITY; ++d) {
        for (const int extra : {5, 6, 7, 12})
            compare(Field{'E', d + extra, d}, 800, 300);
    }
}

TEST(EveryPrecision, FFieldsAgreeWithPrintf)
{
    for (int d = 0; d <= textio::FIELD_DECIMALS_CAPACITY; ++d) {
        for (const int extra : {1, 2, 3, 8})
            compare(Field{'F', d + extra, d}, 800, 300);
    }
}

}  // namespace
