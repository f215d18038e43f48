// The correctly rounded functions against MPFR at 256 bits: random arguments
// over the ranges the programs use, arguments next to multiples of pi/2,
// huge, special and subnormal arguments, the hardest cases of a search, the
// committed reduction table, and the MPFR fallback on several threads.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crmath/internal.h"
#include "sample_share.h"
#include "secular/crmath.h"

namespace {

namespace cr = secular::crmath;
using Exact = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Ours = double (*)(double);

std::uint64_t bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// The double nearest f(x): f at 256 bits, then rounded to a double. The
// second rounding is the correct one whenever mpfr_can_round says the
// 256-bit value decides it, which `decided` reports.
double reference(Exact f, double x, bool* decided = nullptr)
{
    mpfr_t a, y;
    mpfr_init2(a, 53);
    mpfr_init2(y, 256);
    mpfr_set_d(a, x, MPFR_RNDN);
    f(y, a, MPFR_RNDN);
    if (decided != nullptr) {
        *decided = !mpfr_regular_p(y) || mpfr_can_round(y, 255, MPFR_RNDN, MPFR_RNDN, 53) != 0;
    }
    const double out = mpfr_get_d(y, MPFR_RNDN);
    mpfr_clear(a);
    mpfr_clear(y);
    return out;
}

using ExactOfTwo = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// The same for a function of two arguments (atan2's are y, x).
double referenceOfTwo(ExactOfTwo f, double y, double x, bool* decided = nullptr)
{
    mpfr_t a, b, z;
    mpfr_inits2(256, a, b, z, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, y, MPFR_RNDN);
    mpfr_set_d(b, x, MPFR_RNDN);
    f(z, a, b, MPFR_RNDN);
    if (decided != nullptr) {
        *decided = !mpfr_regular_p(z) || mpfr_can_round(z, 255, MPFR_RNDN, MPFR_RNDN, 53) != 0;
    }
    const double out = mpfr_get_d(z, MPFR_RNDN);
    mpfr_clears(a, b, z, static_cast<mpfr_ptr>(nullptr));
    return out;
}

double referencePow(double x, double y)
{
    mpfr_t a, b, z;
    mpfr_inits2(256, a, b, z, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    mpfr_pow(z, a, b, MPFR_RNDN);
    const double out = mpfr_get_d(z, MPFR_RNDN);  // one rounding, to the subnormal grid too
    mpfr_clears(a, b, z, static_cast<mpfr_ptr>(nullptr));
    return out;
}

// ---- random arguments over the programs' ranges --------------------------

using Draw = double (*)(std::mt19937_64&);

double uniform(std::mt19937_64& g, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(g);
}
double signedLog(std::mt19937_64& g, double lo, double hi)
{
    const double x = std::exp2(uniform(g, lo, hi));
    return (g() & 1u) ? -x : x;
}

// Angles of one orbit (Kepler's E, true anomalies), of longitudes carried to
// 1e7 degrees, every scale down to 2^-30, and doubles within 4 ulps of k pi/2
// (where the reduction must keep the tiny remainder's relative accuracy).
double angle(std::mt19937_64& g)
{
    return uniform(g, -7.0, 7.0);
}
double longitude(std::mt19937_64& g)
{
    return uniform(g, -2e5, 2e5);
}
double anyScale(std::mt19937_64& g)
{
    return signedLog(g, -30.0, 18.0);
}
double nearQuarterTurns(std::mt19937_64& g)
{
    const double k = static_cast<double>(std::uniform_int_distribution<int>(1, 166886)(g));
    double x = k * 1.5707963267948966;
    for (int s = std::uniform_int_distribution<int>(-4, 4)(g); s != 0; s += (s > 0 ? -1 : 1)) {
        x = std::nextafter(x, s > 0 ? 1e300 : 0.0);
    }
    return x;
}
double cosine(std::mt19937_64& g)
{
    return uniform(g, -1.0, 1.0);
}
double nearOne(std::mt19937_64& g)
{
    const double d = std::exp2(-uniform(g, 1.0, 53.0));
    return (g() & 1u) ? 1.0 - d : d - 1.0;
}
double tinyCosine(std::mt19937_64& g)
{
    return signedLog(g, -60.0, -1.0);
}
// Tangents of inclinations (tan(i/2) up to 1e3) and every scale of double.
double tangent(std::mt19937_64& g)
{
    return uniform(g, -4.0, 4.0);
}
double anyTangent(std::mt19937_64& g)
{
    return signedLog(g, -40.0, 1023.9);
}

struct Range {
    const char* name;
    Ours ours;
    Exact exact;
    Draw draw;
    int count;
};

std::ostream& operator<<(std::ostream& os, const Range& r)
{
    return os << r.name;
}

class CrMathRange : public ::testing::TestWithParam<Range> {};

// Every argument must give the reference's double; the share that needed
// MPFR (the fast path's undecided fraction) is printed and kept small.
TEST_P(CrMathRange, EveryArgumentGivesTheNearestDouble)
{
    const Range& r = GetParam();
    std::mt19937_64 g(0x5ec0d21f7u);
    const unsigned long long before = cr::detail::mpfrCalls();
    int wrong = 0;
    int undecidedReference = 0;
    const int count = testsupport::sampleCount(r.count);
    for (int n = 0; n < count; ++n) {
        const double x = r.draw(g);
        bool decided = false;
        const double want = reference(r.exact, x, &decided);
        undecidedReference += decided ? 0 : 1;
        const double got = r.ours(x);
        if (bits(got) != bits(want) && wrong++ < 5) {
            ADD_FAILURE() << std::hexfloat << r.name << "(" << x << ") = " << got << ", nearest "
                          << want;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(undecidedReference, 0);
    const double undecided =
        static_cast<double>(cr::detail::mpfrCalls() - before) / static_cast<double>(count);
    std::cout << r.name << ": " << count << " arguments, undecided fraction " << undecided << "\n";
    RecordProperty("undecided_fraction", std::to_string(undecided));
    EXPECT_LT(undecided, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CrMathRange,
    ::testing::Values(Range{"sin_angle", cr::sin, mpfr_sin, angle, 150000},
                      Range{"cos_angle", cr::cos, mpfr_cos, angle, 150000},
                      Range{"sin_longitude", cr::sin, mpfr_sin, longitude, 100000},
                      Range{"cos_longitude", cr::cos, mpfr_cos, longitude, 100000},
                      Range{"sin_any_scale", cr::sin, mpfr_sin, anyScale, 100000},
                      Range{"cos_any_scale", cr::cos, mpfr_cos, anyScale, 100000},
                      Range{"sin_near_quarter_turns", cr::sin, mpfr_sin, nearQuarterTurns, 100000},
                      Range{"cos_near_quarter_turns", cr::cos, mpfr_cos, nearQuarterTurns, 100000},
                      Range{"tan_angle", cr::tan, mpfr_tan, angle, 100000},
                      Range{"tan_any_scale", cr::tan, mpfr_tan, anyScale, 100000},
                      Range{"tan_near_quarter_turns", cr::tan, mpfr_tan, nearQuarterTurns, 50000},
                      Range{"acos_cosine", cr::acos, mpfr_acos, cosine, 75000},
                      Range{"acos_near_one", cr::acos, mpfr_acos, nearOne, 100000},
                      Range{"acos_tiny", cr::acos, mpfr_acos, tinyCosine, 50000},
                      Range{"atan_tangent", cr::atan, mpfr_atan, tangent, 100000},
                      Range{"atan_any_scale", cr::atan, mpfr_atan, anyTangent, 100000}),
    [](const ::testing::TestParamInfo<Range>& info) { return std::string(info.param.name); });

// ---- atan2 and hypot over every quadrant and scale -----------------------

struct Point {
    double y, x;
};
using DrawPoint = Point (*)(std::mt19937_64&);

// (h, k) and (p, q) as the conversions form them: a size from 2^-30 to 1
// times the sine and cosine of any angle.
Point orbitPoint(std::mt19937_64& g)
{
    const double size = std::exp2(-uniform(g, 0.0, 30.0));
    const cr::SineCosine sc = cr::sinCos(uniform(g, 0.0, 6.283185307179586));
    return {size * sc.sin, size * sc.cos};
}
Point squarePoint(std::mt19937_64& g)
{
    return {uniform(g, -1.0, 1.0), uniform(g, -1.0, 1.0)};
}
// Both coordinates over the whole range of doubles, subnormals included:
// quotients from 2^-2100 to 2^2100.
Point anyScalePoint(std::mt19937_64& g)
{
    return {signedLog(g, -1074.0, 1023.9), signedLog(g, -1074.0, 1023.9)};
}
// y/x within a few ulps of a reduction point j/256 (the numerator cancels),
// of the diagonal and of the axes.
Point nearTablePoint(std::mt19937_64& g)
{
    const double x = signedLog(g, -3.0, 3.0);
    const double c = static_cast<double>(std::uniform_int_distribution<int>(0, 256)(g)) / 256.0;
    double y = c == 0.0 ? x * std::exp2(-uniform(g, 20.0, 60.0)) : x * c;
    for (int s = std::uniform_int_distribution<int>(-3, 3)(g); s != 0; s += (s > 0 ? -1 : 1)) {
        y = std::nextafter(y, s > 0 ? 1e300 : -1e300);
    }
    return (g() & 1u) ? Point{y, x} : Point{x, y};
}

struct PointRange {
    const char* name;
    double (*ours)(double, double);
    ExactOfTwo exact;
    DrawPoint draw;
    int count;
};

std::ostream& operator<<(std::ostream& os, const PointRange& r)
{
    return os << r.name;
}

class CrMathOfTwo : public ::testing::TestWithParam<PointRange> {};

TEST_P(CrMathOfTwo, EveryPointGivesTheNearestDouble)
{
    const PointRange& r = GetParam();
    std::mt19937_64 g(0xa7a2u);
    unsigned long long fallbacks = 0;  // the draws' own sines may fall back too
    int wrong = 0;
    int undecidedReference = 0;
    const int count = testsupport::sampleCount(r.count);
    for (int n = 0; n < count; ++n) {
        const Point pt = r.draw(g);
        bool decided = false;
        const double want = referenceOfTwo(r.exact, pt.y, pt.x, &decided);
        undecidedReference += decided ? 0 : 1;
        const unsigned long long before = cr::detail::mpfrCalls();
        const double got = r.ours(pt.y, pt.x);
        fallbacks += cr::detail::mpfrCalls() - before;
        if (bits(got) != bits(want) && wrong++ < 5) {
            ADD_FAILURE() << std::hexfloat << r.name << "(" << pt.y << ", " << pt.x << ") = " << got
                          << ", nearest " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(undecidedReference, 0);
    const double undecided = static_cast<double>(fallbacks) / static_cast<double>(count);
    std::cout << r.name << ": " << count << " points, undecided fraction " << undecided << "\n";
    RecordProperty("undecided_fraction", std::to_string(undecided));
    // atan2 of points whose quotient underflows goes to MPFR whole: a share
    // of anyScalePoint's, none of the others'.
    EXPECT_LT(undecided, r.draw == anyScalePoint ? 0.3 : 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Quadrants, CrMathOfTwo,
    ::testing::Values(PointRange{"atan2_orbit", cr::atan2, mpfr_atan2, orbitPoint, 300000},
                      PointRange{"atan2_square", cr::atan2, mpfr_atan2, squarePoint, 300000},
                      PointRange{"atan2_any_scale", cr::atan2, mpfr_atan2, anyScalePoint, 200000},
                      PointRange{"atan2_near_table", cr::atan2, mpfr_atan2, nearTablePoint, 200000},
                      PointRange{"hypot_orbit", cr::hypot, mpfr_hypot, orbitPoint, 150000},
                      PointRange{"hypot_any_scale", cr::hypot, mpfr_hypot, anyScalePoint, 150000}),
    [](const ::testing::TestParamInfo<PointRange>& info) { return std::string(info.param.name); });

// Every pair of special, extreme and ordinary coordinates gives MPFR's
// double, signed zeros included (both follow C11 F.10.1.4 and F.10.4.3).
TEST(CrMath, Atan2AndHypotOfSpecialCoordinatesAreTheStandardValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double sub = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    const std::vector<double> values = {0.0, sub, 0x1p-1022, 0x1p-900, 1.0,
                                        3.0, 4.0, 0x1p400,   big,      inf};
    std::vector<double> coordinates;
    for (double v : values) {
        coordinates.push_back(v);
        coordinates.push_back(-v);
    }
    for (double y : coordinates) {
        for (double x : coordinates) {
            EXPECT_EQ(bits(cr::atan2(y, x)), bits(referenceOfTwo(mpfr_atan2, y, x)))
                << std::hexfloat << "atan2(" << y << ", " << x << ")";
            EXPECT_EQ(bits(cr::hypot(y, x)), bits(referenceOfTwo(mpfr_hypot, y, x)))
                << std::hexfloat << "hypot(" << y << ", " << x << ")";
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        EXPECT_TRUE(std::isnan(cr::atan2(y, nan)) && std::isnan(cr::atan2(nan, y))) << y;
        const double h = cr::hypot(nan, y);
        EXPECT_TRUE(std::isinf(y) ? h == inf : std::isnan(h)) << y;
        EXPECT_EQ(bits(cr::atan(y)), bits(reference(mpfr_atan, y))) << std::hexfloat << y;
    }
}

// ---- beyond the fast path, hard cases, special values --------------------

struct Case {
    const char* fn;
    double x;
};

Ours oursOf(const std::string& fn)
{
    return fn == "sin"    ? cr::sin
           : fn == "cos"  ? cr::cos
           : fn == "tan"  ? cr::tan
           : fn == "atan" ? cr::atan
                          : cr::acos;
}
Exact exactOf(const std::string& fn)
{
    return fn == "sin"    ? mpfr_sin
           : fn == "cos"  ? mpfr_cos
           : fn == "tan"  ? mpfr_tan
           : fn == "atan" ? mpfr_atan
                          : mpfr_acos;
}

// Huge arguments go to MPFR whole; 6381956970095103 * 2^797 is the double
// nearest a multiple of pi/2 (Muller, Elementary Functions, sec. 11.3).
TEST(CrMath, HugeArgumentsGiveTheNearestDouble)
{
    std::vector<double> xs = {0x1p18,
                              std::nextafter(0x1p18, 0.0),
                              -0x1p18,
                              std::ldexp(6381956970095103.0, 797),
                              -std::ldexp(6381956970095103.0, 797),
                              0x1p1023,
                              std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max()};
    std::mt19937_64 g(11);
    for (int n = 0; n < 1500; ++n) {
        xs.push_back(signedLog(g, 18.0, 1023.9));
    }
    for (const char* fn : {"sin", "cos", "tan"}) {
        for (double x : xs) {
            EXPECT_EQ(bits(oursOf(fn)(x)), bits(reference(exactOf(fn), x)))
                << fn << "(" << std::hexfloat << x << ")";
        }
    }
}

// Arguments at the ends of the reduction's steps, x = (j +- 1/2) pi/512 and
// their neighbours: there |t| is largest, so the product C_hi t comes
// closest in size to the table's S_hi (and S_hi t to C_hi), including the
// first and last row of each quarter turn, where the table step's exact sum
// has the least room. With both forms of the exact product.
TEST(CrMath, EndsOfTheReductionStepsGiveTheNearestDouble)
{
    std::vector<double> xs;
    for (int j : {0, 1, 2, 127, 128, 254, 255, 256, 257, 511, 512, 767, 768, 1023, 1024, 1025, 2047,
                  100000}) {
        for (double half : {-0.5, 0.5}) {
            double x = (j + half) * (3.14159265358979323846 / 512.0);
            for (int s = 0; s < 4; ++s) {
                x = std::nextafter(x, 0.0);
            }
            for (int s = 0; s < 9; ++s, x = std::nextafter(x, 1e300)) {
                xs.push_back(x);
                xs.push_back(-x);
            }
        }
    }
    const bool was = cr::detail::useFusedProducts(false);
    for (bool fused : {false, true}) {
        cr::detail::useFusedProducts(fused);
        for (double x : xs) {
            const cr::SineCosine sc = cr::sinCos(x);
            const double s = reference(mpfr_sin, x);
            const double c = reference(mpfr_cos, x);
            EXPECT_EQ(bits(cr::sin(x)), bits(s)) << std::hexfloat << "sin(" << x << ")";
            EXPECT_EQ(bits(cr::cos(x)), bits(c)) << std::hexfloat << "cos(" << x << ")";
            EXPECT_EQ(bits(sc.sin), bits(s)) << std::hexfloat << "sinCos(" << x << ")";
            EXPECT_EQ(bits(sc.cos), bits(c)) << std::hexfloat << "sinCos(" << x << ")";
            EXPECT_EQ(bits(cr::tan(x)), bits(reference(mpfr_tan, x)))
                << std::hexfloat << "tan(" << x << ")";
        }
    }
    cr::detail::useFusedProducts(was);
}

// The arguments of a 12-million-draw search whose values lie closest to a
// midpoint between two doubles (within 2^-20 to 2^-30 of an ulp of one).
TEST(CrMath, HardestCasesOfASearch)
{
    const Case cases[] = {
        {"sin", -0x1.77481fee7c986p+2}, {"sin", -0x1.de01360cc7a4cp+0},
        {"sin", 0x1.4aa1aadb49bfp+1},   {"sin", 0x1.ac3f9c0127facp+11},
        {"cos", -0x1.7cc14692993a6p+2}, {"cos", 0x1.7c64d4faec2ep-18},
        {"cos", 0x1.1f15857f670cp+14},  {"cos", 0x1.888415b1f5acp+0},
        {"tan", 0x1.c820c1a5b1ff8p+0},  {"tan", 0x1.7a60e6895fcd1p-9},
        {"tan", 0x1.58f752150e1d4p-18}, {"tan", -0x1.78c09f1e8760dp+2},
        {"acos", 0x1.fffffffff91cp-1},  {"acos", 0x1.fffffffff49cp-1},
        {"acos", 0x1.fffff6359857ap-1}, {"acos", 0x1.53a96f3504288p-3},
        {"atan", 0x1.4828134612d28p+0}, {"atan", 0x1.fc6a98560928cp+1},
        {"atan", 0x1.79bf9d97645e2p+1}, {"atan", 0x1.0df1b3ac4ef5p+1},
    };
    // With both forms of the exact product and polynomials: their
    // double-doubles differ, and each must leave these to the fallback.
    const bool was = cr::detail::useFusedProducts(false);
    for (bool fused : {false, true}) {
        cr::detail::useFusedProducts(fused);
        for (const Case& c : cases) {
            bool decided = false;
            const double want = reference(exactOf(c.fn), c.x, &decided);
            ASSERT_TRUE(decided);
            EXPECT_EQ(bits(oursOf(c.fn)(c.x)), bits(want))
                << c.fn << "(" << std::hexfloat << c.x << ") fused " << fused;
        }
    }
    cr::detail::useFusedProducts(was);
    // atan2 of a 12-million-point search over the four quadrants (within
    // 2^-24 to 2^-20 of an ulp of a midpoint); the atan cases above are of
    // a 12-million-draw search over [-4, 4].
    const Point points[] = {
        {0x1.ca7a01ba8318p-7, 0x1.1ba72eb85c7e8p-1},
        {0x1.f70e2feb27683p-23, 0x1.58d7e2a1d02p-2},
        {0x1.8f03b9efaa138p-28, 0x1.09fd6c65d2b1ap-1},
        {0x1.2883c7242703ap-16, -0x1.1b6934434a916p-1},
        {0x1.3ef7ab7b23404p-2, -0x1.9628cea7a207p-1},
    };
    for (const Point& pt : points) {
        bool decided = false;
        const double want = referenceOfTwo(mpfr_atan2, pt.y, pt.x, &decided);
        ASSERT_TRUE(decided);
        EXPECT_EQ(bits(cr::atan2(pt.y, pt.x)), bits(want))
            << std::hexfloat << "atan2(" << pt.y << ", " << pt.x << ")";
    }
}

TEST(CrMath, SpecialArgumentsGiveTheStandardValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double sub = std::numeric_limits<double>::denorm_min();
    const double tiny = std::numeric_limits<double>::min();
    struct Row {
        const char* fn;
        double x;
        double want;  // NaN: any NaN
    };
    const Row rows[] = {
        {"sin", 0.0, 0.0},
        {"sin", -0.0, -0.0},
        {"sin", sub, sub},
        {"sin", -sub, -sub},
        {"sin", tiny, tiny},
        {"sin", 0x1p-27, 0x1p-27},
        {"sin", inf, nan},
        {"sin", -inf, nan},
        {"sin", nan, nan},
        {"cos", 0.0, 1.0},
        {"cos", -0.0, 1.0},
        {"cos", sub, 1.0},
        {"cos", inf, nan},
        {"cos", nan, nan},
        {"tan", -0.0, -0.0},
        {"tan", sub, sub},
        {"tan", -inf, nan},
        {"tan", nan, nan},
        {"acos", 1.0, 0.0},
        {"acos", -1.0, 0x1.921fb54442d18p+1},
        {"acos", 0.0, 0x1.921fb54442d18p+0},
        {"acos", -0.0, 0x1.921fb54442d18p+0},
        {"acos", sub, 0x1.921fb54442d18p+0},
        {"acos", std::nextafter(1.0, 2.0), nan},
        {"acos", -inf, nan},
        {"acos", nan, nan},
    };
    for (const Row& r : rows) {
        const double got = oursOf(r.fn)(r.x);
        if (std::isnan(r.want)) {
            EXPECT_TRUE(std::isnan(got)) << r.fn << "(" << r.x << ")";
        } else {
            EXPECT_EQ(bits(got), bits(r.want)) << r.fn << "(" << std::hexfloat << r.x << ")";
        }
    }
    // Near the edges of the shortcuts for tiny arguments.
    for (double x : {0x1p-26, std::nextafter(0x1p-26, 0.0), 0x1p-27, std::nextafter(0x1p-27, 1.0),
                     -0x1.fffffffffffffp-27}) {
        for (const char* fn : {"sin", "cos", "tan"}) {
            EXPECT_EQ(bits(oursOf(fn)(x)), bits(reference(exactOf(fn), x)))
                << fn << "(" << x << ")";
        }
    }
}

// atan forms 2*pi at start-up and pow the Hill radii: the C standard's
// special cases, round to nearest even on a tie, and one rounding to the
// subnormal grid.
TEST(CrMath, AtanAndPowGiveTheNearestDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(bits(cr::atan(1.0)), bits(0x1.921fb54442d18p-1));
    EXPECT_EQ(bits(cr::atan(1.0)), bits(reference(mpfr_atan, 1.0)));
    EXPECT_EQ(bits(cr::atan(-1.0)), bits(reference(mpfr_atan, -1.0)));
    EXPECT_EQ(bits(8.0 * cr::atan(1.0)), bits(0x1.921fb54442d18p+2));
    EXPECT_EQ(bits(cr::atan(-inf)), bits(-0x1.921fb54442d18p+0));
    EXPECT_EQ(bits(cr::atan(-0.0)), bits(-0.0));
    EXPECT_TRUE(std::isnan(cr::atan(std::numeric_limits<double>::quiet_NaN())));

    EXPECT_EQ(bits(cr::pow(0.0, 1.0 / 3.0)), bits(0.0));
    EXPECT_EQ(bits(cr::pow(std::numeric_limits<double>::quiet_NaN(), 0.0)), bits(1.0));
    EXPECT_EQ(bits(cr::pow(1.0, std::numeric_limits<double>::quiet_NaN())), bits(1.0));
    EXPECT_EQ(bits(cr::pow(-1.0, inf)), bits(1.0));
    EXPECT_TRUE(std::isnan(cr::pow(-8.0, 1.0 / 3.0)));
    EXPECT_EQ(bits(cr::pow(2.0, 1024.0)), bits(inf));
    EXPECT_EQ(bits(cr::pow(2.0, -1074.0)), bits(std::numeric_limits<double>::denorm_min()));
    EXPECT_EQ(bits(cr::pow(2.0, -1075.0)), bits(0.0));  // a tie, to the even zero
    EXPECT_EQ(bits(cr::pow(2.0, -1074.5)), bits(std::numeric_limits<double>::denorm_min()));

    std::mt19937_64 g(3);
    for (int n = 0; n < 2000; ++n) {
        const double q = std::exp2(uniform(g, -1074.0, 1023.0));  // Hill radius quotients
        EXPECT_EQ(bits(cr::pow(q, 1.0 / 3.0)), bits(referencePow(q, 1.0 / 3.0))) << q;
        const double x = uniform(g, 0.01, 0.99);  // results in the subnormal range
        const double y = uniform(g, -1074.0, -1000.0) / std::log2(x) * -1.0;
        EXPECT_EQ(bits(cr::pow(x, -y)), bits(referencePow(x, -y))) << x << "^" << -y;
        const double t = uniform(g, -3.0, 3.0);
        EXPECT_EQ(bits(cr::atan(t)), bits(reference(mpfr_atan, t))) << t;
    }
}

// MPFR keeps its exponent range and caches per thread: the fallback must
// give the same doubles on several threads at once as on one.
TEST(CrMath, FallbackGivesTheSameDoublesOnConcurrentThreads)
{
    std::mt19937_64 g(5);
    std::vector<double> xs;
    for (int n = 0; n < 400; ++n) {
        xs.push_back(signedLog(g, 18.0, 1000.0));
    }
    std::vector<double> want;
    for (double x : xs) {
        want.push_back(cr::sin(x) + cr::pow(0.5, 1060.0 + std::fabs(x) * 0x1p-1000));
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t n = 0; n < xs.size(); ++n) {
                const double got =
                    cr::sin(xs[n]) + cr::pow(0.5, 1060.0 + std::fabs(xs[n]) * 0x1p-1000);
                mismatches[t] += bits(got) == bits(want[n]) ? 0 : 1;
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

// Where the processor fuses multiply-adds the kernel's exact products use
// them; Dekker's products must give the very same doubles, everywhere.
TEST(CrMath, FusedAndDekkerProductsGiveTheSameDoubles)
{
    std::mt19937_64 g(9);
    std::vector<double> xs;
    for (int n = 0; n < 40000; ++n) {
        xs.push_back(angle(g));
        xs.push_back(anyScale(g));
        xs.push_back(nearQuarterTurns(g));
    }
    auto digest = [&xs] {
        std::vector<std::uint64_t> out;
        for (double x : xs) {
            const cr::SineCosine sc = cr::sinCos(x);
            out.insert(out.end(), {bits(cr::sin(x)), bits(cr::cos(x)), bits(sc.sin), bits(sc.cos),
                                   bits(cr::tan(x)), bits(cr::acos(std::fmod(x, 1.0)))});
        }
        return out;
    };
    const bool was = cr::detail::useFusedProducts(false);
    const std::vector<std::uint64_t> dekker = digest();
    cr::detail::useFusedProducts(true);
    const std::vector<std::uint64_t> fused = digest();
    cr::detail::useFusedProducts(was);
    EXPECT_TRUE(dekker == fused);
    for (std::size_t n = 0; n < xs.size(); ++n) {
        ASSERT_EQ(dekker[6 * n + 2], dekker[6 * n]) << "sinCos(x).sin != sin(x) at " << xs[n];
        ASSERT_EQ(dekker[6 * n + 3], dekker[6 * n + 1]) << "sinCos(x).cos != cos(x) at " << xs[n];
    }
}

// The committed table is exactly what make_table writes now.
TEST(CrMath, CommittedTableIsWhatMpfrGives)
{
    FILE* p = popen(CRMATH_MAKE_TABLE, "r");
    ASSERT_NE(p, nullptr);
    std::string written;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        written.append(buf, n);
    }
    ASSERT_EQ(pclose(p), 0);
    FILE* f = std::fopen(CRMATH_TABLE_SOURCE, "rb");
    ASSERT_NE(f, nullptr);
    std::string committed;
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        committed.append(buf, n);
    }
    std::fclose(f);
    EXPECT_EQ(written, committed);
}

}  // namespace
