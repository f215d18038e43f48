// Fixed-field records: layout parsing, the exact text of every field kind in
// use, whole records, and what a record write leaves in a file. Every text
// is compared byte for byte: records must be reproducible to the last digit.
#include <gtest/gtest.h>

#include <csignal>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "child.h"
#include "textio/process.h"
#include "textio/record.h"

using textio::FieldDescriptor;
using textio::Layout;
using textio::parseLayout;
using textio::RecordValue;

namespace {

constexpr const char* DRIFTBODY_LAYOUT = "(E15.6,5F9.4,4E15.6,1E18.9,I3,F8.3)";
constexpr const char* DRIFTSYS_LAYOUT = "(E12.5,I3,F8.5,3F9.4,E18.10)";
constexpr const char* POINTGRAD_LAYOUT = "(5F8.3,5E15.6,1E18.9,F10.3)";
constexpr const char* LABEL_LAYOUT = "(A76)";

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

std::string record(const Layout& layout, const std::vector<RecordValue>& values)
{
    char buf[textio::RECORD_CAPACITY];
    const std::size_t n =
        textio::formatRecord(layout, values.data(), values.size(), buf, sizeof buf);
    return std::string(buf, n);
}

std::string descriptors(const Layout& layout)
{
    std::string s;
    for (int k = 0; k < layout.count; ++k) {
        const FieldDescriptor& f = layout.field[k];
        s += f.letter + std::to_string(f.w);
        if (f.letter == 'E' || f.letter == 'F') s += "." + std::to_string(f.d);
        s += ' ';
    }
    return s;
}

// --- layouts ---------------------------------------------------------------

struct LayoutCase {
    const char* text;
    const char* expanded;  // descriptors after repeat counts, blank separated
    std::size_t width;
};

TEST(RecordLayout, LayoutsInUseParse)
{
    const LayoutCase cases[] = {
        {LABEL_LAYOUT, "A76 ", 76},
        {DRIFTBODY_LAYOUT, "E15.6 F9.4 F9.4 F9.4 F9.4 F9.4 E15.6 E15.6 E15.6 E15.6 E18.9 I3 F8.3 ",
         149},
        {DRIFTSYS_LAYOUT, "E12.5 I3 F8.5 F9.4 F9.4 F9.4 E18.10 ", 68},
        {POINTGRAD_LAYOUT, "F8.3 F8.3 F8.3 F8.3 F8.3 E15.6 E15.6 E15.6 E15.6 E15.6 E18.9 F10.3 ",
         143},
        // Blanks carry no meaning anywhere, and letters may be lower case.
        {" ( e 15.6 , 5 f9 . 4,i3 ) ", "E15.6 F9.4 F9.4 F9.4 F9.4 F9.4 I3 ", 63},
        {"(32I1)",
         "I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 "
         "I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 I1 ",
         32},
        {"(F5.0)", "F5.0 ", 5},
    };
    for (const LayoutCase& c : cases) {
        const Layout layout = parseLayout(c.text);
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(layout.valid);
        EXPECT_EQ(layout.text, c.text);  // kept as given: the failure report shows it
        EXPECT_EQ(descriptors(layout), c.expanded);
        EXPECT_EQ(textio::recordWidth(layout), c.width);
    }
}

TEST(RecordLayout, RefusesWhatIsNotALayoutOfThisWriter)
{
    const char* const refused[] = {
        "",         "E15.6",
        "(",        "()",
        "(E15.6",   "(E15.6,)",
        "(,E15.6)", "(E15.6)x",
        "(E15)",    "(E15.)",
        "(E15.0)",  "(F9)",
        "(I3.2)",   "(X5)",
        "(2(I3))",  "(0F9.4)",
        "(F0.0)",   "(E15.6;I3)",
        "(33I1)",   "(30I1,3I1)",
        "(A513)",   "(20F30.4)",
        "(F70.65)", "(I99999999999)",
        "(-1I3)",   "(1 2 3 4 5 6 I3)",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        const Layout layout = parseLayout(text);
        EXPECT_FALSE(layout.valid);
        EXPECT_LE(layout.count, textio::LAYOUT_CAPACITY);
    }
    EXPECT_FALSE(parseLayout(nullptr).valid);
}

// --- fields ----------------------------------------------------------------

struct FieldCase {
    char letter;
    int w;
    int d;
    double real;
    std::int32_t integer;
    const char* field;
};

// Writes the case's field at `out`; the number of characters written.
std::size_t formatField(const FieldCase& c, char* out)
{
    switch (c.letter) {
        case 'E':
            return textio::formatEField(c.w, c.d, c.real, out);
        case 'F':
            return textio::formatFField(c.w, c.d, c.real, out);
        default:
            return textio::formatIField(c.w, c.integer, out);
    }
}

std::string field(const FieldCase& c)
{
    char buf[textio::RECORD_CAPACITY];
    return std::string(buf, formatField(c, buf));
}

std::string name(const FieldCase& c)
{
    char buf[96];
    if (c.letter == 'I') {
        std::snprintf(buf, sizeof buf, "I%d of %d", c.w, static_cast<int>(c.integer));
    } else {
        std::snprintf(buf, sizeof buf, "%c%d.%d of %.17g", c.letter, c.w, c.d, c.real);
    }
    return buf;
}

void expectFields(const std::vector<FieldCase>& cases)
{
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(name(c));
        EXPECT_EQ("[" + field(c) + "]", std::string("[") + c.field + "]");
    }
}

TEST(RecordField, WorkedFields)
{
    expectFields({
        {'E', 15, 6, 1.5, 0, "   0.150000E+01"},
        {'E', 15, 6, -1.5, 0, "  -0.150000E+01"},
        {'E', 15, 6, 0.0, 0, "   0.000000E+00"},
        {'E', 15, 6, -0.0, 0, "   0.000000E+00"},
        {'E', 15, 6, 9.9999995, 0, "   0.100000E+02"},
        {'E', 15, 6, 1.5e100, 0, "   0.150000+101"},
        {'E', 15, 6, -2.5e-120, 0, "  -0.250000-119"},
        {'E', 15, 6, -INF, 0, "           -INF"},
        {'E', 18, 9, -1.23456789012e-7, 0, "  -0.123456789E-06"},
        {'E', 12, 5, 1.5, 0, " 0.15000E+01"},
        {'E', 12, 5, -98765.4321, 0, "-0.98765E+05"},
        {'E', 12, 5, -1.5e-100, 0, "-0.15000E-99"},
        {'E', 18, 10, 3.14159265358979, 0, "  0.3141592654E+01"},
        {'F', 9, 4, 1.5, 0, "   1.5000"},
        {'F', 9, 4, -0.5, 0, "  -0.5000"},
        {'F', 9, 4, 359.99999, 0, " 360.0000"},
        {'F', 9, 4, -0.00004, 0, "   0.0000"},
        {'F', 9, 4, 1234.5678, 0, "1234.5678"},
        {'F', 9, 4, -1234.5678, 0, "*********"},
        {'F', 8, 3, 80.3055, 0, "  80.305"},  // the nearest double lies just below 80.3055
        {'F', 8, 3, 2.7675, 0, "   2.768"},   // the nearest double lies just above 2.7675
        {'F', 8, 5, -0.5, 0, "-0.50000"},
        {'F', 8, 5, 99.999996, 0, "********"},
        {'F', 10, 3, 999999.9994, 0, "999999.999"},
        {'I', 3, 0, 0.0, 5, "  5"},
        {'I', 3, 0, 0.0, -12, "-12"},
        {'I', 3, 0, 0.0, 1000, "***"},
    });
}

// The rules behind the worked fields, at their edges.
TEST(RecordField, EdgesOfTheRules)
{
    expectFields({
        // Every nonzero value keeps its sign in an E field, however small.
        {'E', 15, 6, -1e-5, 0, "  -0.100000E-04"},
        // Exponent 99 still has its letter, 100 drops it; both keep the width.
        {'E', 15, 6, 1.5e98, 0, "   0.150000E+99"},
        {'E', 15, 6, 1.5e99, 0, "   0.150000+100"},
        {'E', 15, 6, 1.5e-100, 0, "   0.150000E-99"},
        {'E', 15, 6, 1.5e-101, 0, "   0.150000-100"},
        {'E', 18, 10, 1e-300, 0, "  0.1000000000-299"},
        // A carry can push the exponent over into three digits.
        {'E', 15, 6, 9.9999999e99, 0, "   0.100000+101"},
        // No room for the leading 0: R = 0 after the sign.
        {'E', 11, 5, -1.5, 0, "-.15000E+01"},
        {'E', 10, 5, 1.5, 0, ".15000E+01"},
        // No room at all.
        {'E', 9, 5, 1.5, 0, "*********"},
        {'E', 10, 5, -1.5, 0, "**********"},
        // A one-digit E field.
        // Short E fields, and exact ties going to the even digit.
        {'E', 7, 1, 0.25, 0, "0.2E+00"},
        {'E', 7, 1, 0.75, 0, "0.8E+00"},
        {'E', 10, 2, 0.125, 0, "  0.12E+00"},
        // Exact ties go to the even digit in F fields too.
        {'F', 5, 1, 0.25, 0, "  0.2"},
        {'F', 5, 1, 0.75, 0, "  0.8"},
        {'F', 5, 0, 2.5, 0, "   2."},
        // One character short: the leading 0 gives way, for either sign.
        {'F', 5, 3, -0.5, 0, "-.500"},
        {'F', 4, 3, 0.5, 0, ".500"},
        {'F', 4, 3, -0.5, 0, "****"},
        // A negative value that rounds to zero loses its sign even when short.
        {'F', 4, 3, -0.0004, 0, ".000"},
        {'F', 9, 4, -1e-300, 0, "   0.0000"},
        // Exactly filled, and one past.
        {'F', 10, 3, -99999.999, 0, "-99999.999"},
        {'F', 10, 3, 9999999.5, 0, "**********"},
        {'I', 3, 0, 0.0, 0, "  0"},
        {'I', 3, 0, 0.0, -99, "-99"},
        {'I', 3, 0, 0.0, -100, "***"},
        {'I', 3, 0, 0.0, 999, "999"},
    });
}

// Extreme values through every descriptor in use: exact texts, and no byte
// written outside the field (guard bytes on both sides stay untouched).
TEST(RecordField, ExtremeValuesStayInsideTheirFields)
{
    const double negNaN = std::copysign(NaN, -1.0);
    const double denormal = std::numeric_limits<double>::denorm_min();
    const double minNormal = DBL_MIN;
    const std::vector<FieldCase> cases = {
        {'E', 15, 6, DBL_MAX, 0, "   0.179769+309"},
        {'E', 15, 6, -DBL_MAX, 0, "  -0.179769+309"},
        {'E', 15, 6, denormal, 0, "   0.494066-323"},
        {'E', 15, 6, -denormal, 0, "  -0.494066-323"},
        {'E', 15, 6, minNormal, 0, "   0.222507-307"},
        {'E', 15, 6, INF, 0, "            INF"},
        {'E', 15, 6, NaN, 0, "            NAN"},
        {'E', 15, 6, negNaN, 0, "            NAN"},
        {'E', 18, 9, DBL_MAX, 0, "   0.179769313+309"},
        {'E', 18, 9, -denormal, 0, "  -0.494065646-323"},
        {'E', 18, 9, -INF, 0, "              -INF"},
        {'E', 18, 9, negNaN, 0, "               NAN"},
        {'E', 18, 9, -0.0, 0, "   0.000000000E+00"},
        {'E', 12, 5, -DBL_MAX, 0, "-0.17977+309"},
        {'E', 12, 5, denormal, 0, " 0.49407-323"},
        {'E', 12, 5, -INF, 0, "        -INF"},
        {'E', 12, 5, NaN, 0, "         NAN"},
        {'E', 12, 5, -0.0, 0, " 0.00000E+00"},
        {'E', 18, 10, -DBL_MAX, 0, " -0.1797693135+309"},
        {'E', 18, 10, denormal, 0, "  0.4940656458-323"},
        {'E', 18, 10, INF, 0, "               INF"},
        {'E', 18, 10, negNaN, 0, "               NAN"},
        {'E', 18, 10, -0.0, 0, "  0.0000000000E+00"},
        {'F', 9, 4, DBL_MAX, 0, "*********"},
        {'F', 9, 4, -DBL_MAX, 0, "*********"},
        {'F', 9, 4, denormal, 0, "   0.0000"},
        {'F', 9, 4, -denormal, 0, "   0.0000"},
        {'F', 9, 4, INF, 0, "      inf"},
        {'F', 9, 4, -INF, 0, "     -inf"},
        {'F', 9, 4, NaN, 0, "      nan"},
        {'F', 9, 4, negNaN, 0, "      nan"},
        {'F', 9, 4, -0.0, 0, "   0.0000"},
        {'F', 8, 3, DBL_MAX, 0, "********"},
        {'F', 8, 3, -denormal, 0, "   0.000"},
        {'F', 8, 3, -INF, 0, "    -inf"},
        {'F', 8, 3, negNaN, 0, "     nan"},
        {'F', 8, 3, -0.0, 0, "   0.000"},
        {'F', 8, 5, -DBL_MAX, 0, "********"},
        {'F', 8, 5, -denormal, 0, " 0.00000"},
        {'F', 8, 5, -INF, 0, "    -inf"},
        {'F', 8, 5, NaN, 0, "     nan"},
        {'F', 8, 5, -0.0, 0, " 0.00000"},
        {'F', 10, 3, DBL_MAX, 0, "**********"},
        {'F', 10, 3, -denormal, 0, "     0.000"},
        {'F', 10, 3, INF, 0, "       inf"},
        {'F', 10, 3, negNaN, 0, "       nan"},
        {'F', 10, 3, -0.0, 0, "     0.000"},
        {'I', 3, 0, 0.0, INT32_MIN, "***"},
        {'I', 3, 0, 0.0, INT32_MAX, "***"},
        {'I', 11, 0, 0.0, INT32_MIN, "-2147483648"},
        {'I', 10, 0, 0.0, INT32_MAX, "2147483647"},
        {'I', 10, 0, 0.0, INT32_MIN, "**********"},
    };
    constexpr std::size_t GUARD = 64;
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(name(c));
        char buf[GUARD + textio::RECORD_CAPACITY + GUARD];
        std::memset(buf, 0x5A, sizeof buf);
        char* out = buf + GUARD;
        const std::size_t n = formatField(c, out);
        ASSERT_EQ(n, static_cast<std::size_t>(c.w));
        EXPECT_EQ(std::string(out, n), c.field);
        for (std::size_t k = 0; k < GUARD; ++k)
            ASSERT_EQ(buf[k], 0x5A) << "before the field";
        for (std::size_t k = GUARD + n; k < sizeof buf; ++k)
            ASSERT_EQ(buf[k], 0x5A) << "after the field";
    }
}

// --- records ---------------------------------------------------------------

TEST(RecordText, WorkedRecords)
{
    struct RecordCase {
        const char* layout;
        std::vector<RecordValue> values;
        const char* line;
    };
    const RecordCase cases[] = {
        {DRIFTBODY_LAYOUT,
         {1000.0, 2.5, 0.1234567, 12.3456789, 123.45678, 359.99999, 1.234e-7, -2.5e-6, -1.2e-3,
          3.4e-3, -1.23456789012e-8, std::int32_t{0}, 12.3456},
         "   0.100000E+04   2.5000   0.1235  12.3457 123.4568 360.0000   0.123400E-06"
         "  -0.250000E-05  -0.120000E-02   0.340000E-02  -0.123456789E-07  0  12.346"},
        {DRIFTSYS_LAYOUT,
         {250.0, std::int32_t{3}, 0.0483, 1.3047, 100.4644, 14.7539, -2.9591220828559115e-4},
         " 0.25000E+03  3 0.04830   1.3047 100.4644  14.7539 -0.2959122083E-03"},
        {DRIFTSYS_LAYOUT,
         {0.0, std::int32_t{-7}, -0.0, -1234.5, 99999.0, 1.5, 1e-300},
         " 0.00000E+00 -7 0.00000******************   1.5000  0.1000000000-299"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.layout);
        const Layout layout = parseLayout(c.layout);
        ASSERT_TRUE(layout.valid);
        const std::string line = record(layout, c.values);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), textio::recordWidth(layout));
    }
    EXPECT_EQ(std::strlen(cases[0].line), 149U);
    EXPECT_EQ(std::strlen(cases[1].line), 68U);
    EXPECT_EQ(std::strlen(cases[2].line), 68U);
}

// Whatever the values, a record keeps its width: fields that do not fit
// become asterisks in place.
TEST(RecordText, ExtremeRecordsKeepTheirWidth)
{
    const double v[] = {DBL_MAX, -DBL_MAX, INF, -INF, NaN, -0.0, 1e-320, -1e-320};
    const std::int32_t n[] = {INT32_MIN, INT32_MAX, 0};
    for (const char* text : {DRIFTBODY_LAYOUT, DRIFTSYS_LAYOUT, POINTGRAD_LAYOUT}) {
        const Layout layout = parseLayout(text);
        for (const double x : v) {
            for (const std::int32_t k : n) {
                std::vector<RecordValue> values;
                for (int f = 0; f < layout.count; ++f) {
                    if (layout.field[f].letter == 'I') {
                        values.emplace_back(k);
                    } else {
                        values.emplace_back(x);
                    }
                }
                EXPECT_EQ(record(layout, values).size(), textio::recordWidth(layout))
                    << text << " " << x;
            }
        }
    }
}

using RecordDeathTest = ::testing::Test;

TEST_F(RecordDeathTest, ValuesThatDoNotMatchTheirLayoutStopTheProgram)
{
    const Layout layout = parseLayout("(E12.5,I3)");
    const RecordValue tooFew[] = {1.0};
    const RecordValue tooMany[] = {1.0, std::int32_t{2}, 3.0};
    const RecordValue realForI[] = {1.0, 2.0};
    const RecordValue integerForE[] = {std::int32_t{1}, std::int32_t{2}};
    char buf[textio::RECORD_CAPACITY];
    EXPECT_DEATH(textio::formatRecord(layout, tooFew, 1, buf, sizeof buf), "value count");
    EXPECT_DEATH(textio::formatRecord(layout, tooMany, 3, buf, sizeof buf), "value count");
    EXPECT_DEATH(textio::formatRecord(layout, realForI, 2, buf, sizeof buf),
                 "real value for an I field");
    EXPECT_DEATH(textio::formatRecord(layout, integerForE, 2, buf, sizeof buf),
                 "integer value for an E field");
    EXPECT_DEATH(textio::formatRecord(parseLayout("(E12)"), tooFew, 1, buf, sizeof buf),
                 "did not parse");
    EXPECT_DEATH(textio::formatRecord(parseLayout(LABEL_LAYOUT), tooFew, 1, buf, sizeof buf),
                 "A field");
    EXPECT_DEATH(textio::formatRecord(layout, realForI, 2, buf, 14), "smaller than the record");
}

// --- records in a file ------------------------------------------------------

class RecordFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testsupport::makeTempDir("record"); }
    void TearDown() override { testsupport::removeTree(dir_); }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// A record write is one line ending in CR LF, appended after what is there,
// and leaves the I/O state as a finished record write: writing, sequential,
// formatted, external, no layout current.
TEST_F(RecordFile, RecordIsOneLineEndingInCrLf)
{
    const std::string file = path("evolucion.sal");
    testsupport::writeFile(file, "earlier\r\n");
    const Layout layout = parseLayout(DRIFTSYS_LAYOUT);
    textio::openAppend(file.c_str());
    textio::writeRecord(textio::FILE_UNIT, layout, 250.0, std::int32_t{3}, 0.0483, 1.3047, 100.4644,
                        14.7539, -2.9591220828559115e-4);
    const textio::IoState& io = textio::ioState();
    EXPECT_EQ(io.currentUnit, textio::FILE_UNIT);
    EXPECT_EQ(io.currentLayout, nullptr);
    EXPECT_FALSE(io.reading);
    EXPECT_TRUE(io.sequential);
    EXPECT_TRUE(io.formatted);
    EXPECT_TRUE(io.external);
    textio::closeOutput();
    EXPECT_EQ(testsupport::readFile(file),
              "earlier\r\n"
              " 0.25000E+03  3 0.04830   1.3047 100.4644  14.7539 -0.2959122083E-03\r\n");
}

// The widths of the programs' records survive the trip to the file and back:
// every line read back is exactly the layout's width plus CR LF.
TEST_F(RecordFile, RecordWidthsRoundTrip)
{
    struct WidthCase {
        const char* layout;
        std::size_t width;
    };
    for (const WidthCase c : {WidthCase{POINTGRAD_LAYOUT, 143}, WidthCase{DRIFTSYS_LAYOUT, 68},
                              WidthCase{DRIFTBODY_LAYOUT, 149}}) {
        SCOPED_TRACE(c.layout);
        const std::string file = path("widths.sal");
        const Layout layout = parseLayout(c.layout);
        ASSERT_EQ(textio::recordWidth(layout), c.width);
        textio::openAppend(file.c_str());
        for (const double x : {0.0, -1.0 / 3.0, 1e300, -INF, NaN}) {
            std::vector<RecordValue> values;
            for (int f = 0; f < layout.count; ++f) {
                if (layout.field[f].letter == 'I') {
                    values.emplace_back(std::int32_t{-7});
                } else {
                    values.emplace_back(x);
                }
            }
            // Through a const pointer: a non-const one would pick the variadic overload.
            const RecordValue* list = values.data();
            textio::writeRecord(textio::FILE_UNIT, layout, list, values.size());
        }
        textio::closeOutput();
        const std::string bytes = testsupport::readFile(file);
        testsupport::removeTree(file);
        ASSERT_EQ(bytes.size(), 5 * (c.width + 2));
        for (std::size_t at = 0; at < bytes.size(); at += c.width + 2) {
            const std::string line = bytes.substr(at, c.width + 2);
            EXPECT_EQ(line.substr(c.width), "\r\n");
            EXPECT_EQ(line.substr(0, c.width).find_first_of("\r\n"), std::string::npos);
        }
    }
}

// A record write to a connection that cannot be written fails at its start,
// and the report names the record's layout as the last format.
TEST(RecordFailure, UnwritableFileReportsTheLayout)
{
    const std::string dir = testsupport::makeTempDir("recordfail");
    const std::string file = dir + "/evolucion.sal";
    testsupport::writeFile(file, "old\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    testsupport::ChildOptions unprivileged;
    unprivileged.dropRoot = true;  // root could reopen a read-only file for update
    const auto r = testsupport::runChild(RECORD_DRIVER, {"evolucion.sal"}, dir, unprivileged);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(testsupport::readFile(file), "old\r\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "write start: can't write file\r\n"
              "apparent state: unit 1 named evolucion.sal\r\n"
              "last format: (E12.5,I3,F8.5,3F9.4,E18.10)\r\n"
              "lately writing sequential formatted external IO\r\n");
    testsupport::removeTree(dir);
}

}  // namespace
