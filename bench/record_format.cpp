// Records per second of the record writer (std::to_chars) against the
// writers it replaced (snprintf, kept in tests/textio/printf_fields.cpp),
// for the records of the three programs, with values like theirs: times in
// years, eccentricities, inclinations and longitudes in degrees, rates and
// disturbing functions of the sizes the examples print. The free-form real
// of the console time line is measured too.
//
//   bench_record_format [--benchmark_filter=REGEX] [google-benchmark flags]
//
// Compare each to_chars_X with printf_X of the same run (items_per_second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "printf_fields.h"
#include "textio/freeform.h"
#include "textio/record.h"

namespace {

constexpr int RECORDS = 1024;

// A program's record layout and RECORDS rows of values in its fields'
// ranges: per field, a log-uniform magnitude between lo and hi and a sign.
struct Columns {
    const char* layout;
    struct Range {
        double lo, hi;
        bool signs;
    };
    std::vector<Range> ranges;
};

const Columns DRIFTSYS{"(E12.5,I3,F8.5,3F9.4,E18.10)",
                       {{1e3, 1e6, false},
                        {1, 8, false},
                        {1e-3, 0.3, false},
                        {0.1, 30, false},
                        {1, 360, false},
                        {1, 360, false},
                        {1e-9, 1e-7, true}}};
const Columns DRIFTBODY{"(E15.6,5F9.4,4E15.6,1E18.9,I3,F8.3)",
                        {{1e2, 1e6, false},
                         {0.3, 40, false},
                         {1e-3, 0.5, false},
                         {0.1, 40, false},
                         {1, 360, false},
                         {1, 360, false},
                         {1e-9, 1e-5, true},
                         {1e-9, 1e-5, true},
                         {1e-6, 1e-2, true},
                         {1e-6, 1e-2, true},
                         {1e-9, 1e-7, true},
                         {0, 3, false},
                         {1e-2, 1, false}}};
const Columns POINTGRAD{"(5F8.3,5E15.6,1E18.9,F10.3)",
                        {{0.3, 40, false},
                         {1e-3, 0.5, false},
                         {0.1, 40, false},
                         {1, 360, false},
                         {1, 360, false},
                         {1e-9, 1e-5, true},
                         {1e-9, 1e-5, true},
                         {1e-6, 1e-2, true},
                         {1e-6, 1e-2, true},
                         {1e-6, 1e-2, true},
                         {1e-9, 1e-7, true},
                         {1e-2, 1, false}}};

struct Table {
    textio::Layout layout;
    std::vector<textio::RecordValue> values;  // RECORDS rows of layout.count values
};

Table table(const Columns& c)
{
    Table t{textio::parseLayout(c.layout), {}};
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < RECORDS; ++r) {
        for (int k = 0; k < t.layout.count; ++k) {
            const Columns::Range& range = c.ranges[static_cast<std::size_t>(k)];
            if (t.layout.field[k].letter == 'I') {
                t.values.emplace_back(static_cast<std::int32_t>(range.lo + r % 8));
                continue;
            }
            double v = range.lo * std::pow(range.hi / range.lo, unit(g));
            if (range.signs && (g() & 1) != 0) v = -v;
            t.values.emplace_back(v);
        }
    }
    return t;
}

// The record text as formatRecord makes it, field by field through the
// snprintf writers.
std::size_t printfRecord(const textio::Layout& layout, const textio::RecordValue* v, char* out)
{
    std::size_t len = 0;
    for (int k = 0; k < layout.count; ++k) {
        const textio::FieldDescriptor& f = layout.field[k];
        switch (f.letter) {
            case 'E':
                len += printf_fields::formatEField(f.w, f.d, v[k].real, out + len);
                break;
            case 'F':
                len += printf_fields::formatFField(f.w, f.d, v[k].real, out + len);
                break;
            default:
                len += textio::formatIField(f.w, v[k].integer, out + len);
        }
    }
    return len;
}

template <bool PRINTF>
void records(benchmark::State& state, const Columns& columns)
{
    const Table t = table(columns);
    const std::size_t n = static_cast<std::size_t>(t.layout.count);
    char line[textio::RECORD_CAPACITY];
    for (auto _ : state) {
        for (std::size_t r = 0; r < RECORDS; ++r) {
            const textio::RecordValue* v = t.values.data() + r * n;
            if constexpr (PRINTF) {
                benchmark::DoNotOptimize(printfRecord(t.layout, v, line));
            } else {
                benchmark::DoNotOptimize(textio::formatRecord(t.layout, v, n, line, sizeof line));
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * RECORDS);
}

template <bool PRINTF>
void timeLine(benchmark::State& state)
{
    std::vector<double> times;
    for (int r = 0; r < RECORDS; ++r)
        times.push_back(1000.0 * (r + 1));
    char item[textio::FREE_ITEM_CAPACITY];
    for (auto _ : state) {
        for (const double t : times) {
            if constexpr (PRINTF) {
                benchmark::DoNotOptimize(printf_fields::formatFreeReal(t, item));
            } else {
                benchmark::DoNotOptimize(textio::formatFreeReal(t, item));
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * RECORDS);
}

void printf_records(benchmark::State& state, const Columns& c)
{
    records<true>(state, c);
}
void to_chars_records(benchmark::State& state, const Columns& c)
{
    records<false>(state, c);
}

BENCHMARK_CAPTURE(printf_records, driftsys, DRIFTSYS);
BENCHMARK_CAPTURE(to_chars_records, driftsys, DRIFTSYS);
BENCHMARK_CAPTURE(printf_records, driftbody, DRIFTBODY);
BENCHMARK_CAPTURE(to_chars_records, driftbody, DRIFTBODY);
BENCHMARK_CAPTURE(printf_records, pointgrad, POINTGRAD);
BENCHMARK_CAPTURE(to_chars_records, pointgrad, POINTGRAD);
BENCHMARK_TEMPLATE(timeLine, true)->Name("printf_time_line");
BENCHMARK_TEMPLATE(timeLine, false)->Name("to_chars_time_line");

}  // namespace

BENCHMARK_MAIN();
