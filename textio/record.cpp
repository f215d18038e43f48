// Fixed-field records: the layout parser and the E, F and I field texts.
//
// Every digit of a real field comes from one std::to_chars conversion
// (scientific or fixed) at the field's own precision. to_chars converts the
// double's exact binary value and rounds it correctly, ties to even, as
// printf does in the C locale under round-to-nearest (the mode the programs
// set), but whatever the locale and the rounding mode in effect: the printed
// digits are a pure function of the double and the descriptor, and no digit
// is ever computed or rounded here. It does so without printf's format
// parsing and multi-precision arithmetic, several times faster. Everything
// works in fixed stack buffers.
#include "textio/record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "textio/process.h"

namespace textio {
namespace {

// Large enough for the fixed text of DBL_MAX (309 integer digits) with the
// largest precision a layout may carry and a point, and for any scientific
// text at that precision.
constexpr std::size_t CONVERSION_CAPACITY = 309 + 1 + FIELD_DECIMALS_CAPACITY + 32;

// A call that breaks the writer's contract (values that do not match their
// layout, a layout the parser refused) is a bug in the program, never a
// property of the data: stop at once rather than write a wrong record.
[[noreturn]] void misuse(const char* what)
{
    std::fputs("textio record writer: ", stderr);
    std::fputs(what, stderr);
    std::fputs("\r\n", stderr);
    std::fflush(stderr);
    std::abort();
}

void fill(char* out, std::size_t n, char c)
{
    std::memset(out, c, n);
}

std::size_t asterisks(int w, char* out)
{
    fill(out, static_cast<std::size_t>(w), '*');
    return static_cast<std::size_t>(w);
}

void checkWidth(int w)
{
    if (w < 1 || static_cast<std::size_t>(w) > RECORD_CAPACITY) misuse("field width out of range");
}

// One conversion into buf (CONVERSION_CAPACITY characters, no NUL written);
// the buffer is sized so that it cannot truncate, and one character is always
// left over for the point that a fixed text at precision 0 lacks.
std::size_t convert(char* buf, std::chars_format format, int precision, double magnitude)
{
    const std::to_chars_result r =
        std::to_chars(buf, buf + CONVERSION_CAPACITY - 1, magnitude, format, precision);
    if (r.ec != std::errc{}) misuse("conversion overflow");
    return static_cast<std::size_t>(r.ptr - buf);
}

// True when a fixed text is all zeros and its point: the value rounded to 0.
bool showsZero(const char* text, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) {
        if (text[k] != '0' && text[k] != '.') return false;
    }
    return true;
}

// --- layout parsing -------------------------------------------------------

// Reads the layout text with blanks skipped everywhere, as they carry no
// meaning anywhere inside a layout.
struct Cursor {
    const char* p;
    char peek()
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        return *p;
    }
    char take()
    {
        const char c = peek();
        if (c != '\0') ++p;
        return c;
    }
    bool digitNext()
    {
        const char c = peek();
        return c >= '0' && c <= '9';
    }
    // An unsigned decimal number; -1 if absent or too large to mean anything.
    int number()
    {
        if (!digitNext()) return -1;
        long v = 0;
        while (digitNext()) {
            v = v * 10 + (take() - '0');
            if (v > 100000) return -1;
        }
        return static_cast<int>(v);
    }
};

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool parseItem(Cursor& c, Layout& layout)
{
    int repeat = 1;
    if (c.digitNext()) {
        repeat = c.number();
        if (repeat < 1) return false;
    }
    FieldDescriptor f{};
    f.letter = upper(c.take());
    if (f.letter != 'E' && f.letter != 'F' && f.letter != 'I' && f.letter != 'A') return false;
    f.w = c.number();
    if (f.w < 1 || static_cast<std::size_t>(f.w) > RECORD_CAPACITY) return false;
    f.d = 0;
    if (f.letter == 'E' || f.letter == 'F') {
        if (c.take() != '.') return false;
        f.d = c.number();
        if (f.d < 0 || f.d > FIELD_DECIMALS_CAPACITY) return false;
        // An E field shows d significant digits: it needs at least one.
        if (f.letter == 'E' && f.d < 1) return false;
    }
    if (repeat > LAYOUT_CAPACITY - layout.count) return false;
    for (int k = 0; k < repeat; ++k)
        layout.field[layout.count++] = f;
    return true;
}

}  // namespace

Layout parseLayout(const char* text)
{
    Layout layout;
    layout.text = text;
    if (text == nullptr) return layout;
    Cursor c{text};
    if (c.take() != '(') return layout;
    for (;;) {
        if (!parseItem(c, layout)) {
            layout.count = 0;
            return layout;
        }
        const char sep = c.take();
        if (sep == ')') break;
        if (sep != ',') {
            layout.count = 0;
            return layout;
        }
    }
    if (c.peek() != '\0' || recordWidth(layout) > RECORD_CAPACITY) {
        layout.count = 0;
        return layout;
    }
    layout.valid = true;
    return layout;
}

std::size_t recordWidth(const Layout& layout)
{
    std::size_t width = 0;
    for (int k = 0; k < layout.count; ++k)
        width += static_cast<std::size_t>(layout.field[k].w);
    return width;
}

// --- fields ---------------------------------------------------------------

std::size_t formatEField(int w, int d, double value, char* out)
{
    checkWidth(w);
    if (d < 1 || d > FIELD_DECIMALS_CAPACITY) misuse("E field precision out of range");

    // Sign: only a value below zero is negative, so minus zero and NaN show none.
    const bool negative = value < 0.0;
    const int s = negative ? 1 : 0;

    // Room: what is left of w after the point, d digits, the four-character
    // exponent and the sign. A leading 0 is shown only when there is room.
    int room = w - (d + 5 + s);
    if (room < 0) return asterisks(w, out);
    const bool leadingZero = room > 0;
    if (leadingZero) --room;

    if (std::isinf(value) || std::isnan(value)) {
        const int blanks = w - 3 - s;
        if (blanks < 0) return asterisks(w, out);
        char* p = out;
        fill(p, static_cast<std::size_t>(blanks), ' ');
        p += blanks;
        if (negative) *p++ = '-';
        std::memcpy(p, std::isnan(value) ? "NAN" : "INF", 3);
        return static_cast<std::size_t>(w);
    }

    // Digits and exponent. The scientific text at precision d-1 is D.DDD...e±XX
    // (De±XX when d = 1) with exactly d significant digits, already rounded
    // (a carry such as 9.9999995 -> 1.00000e+01 moves into the exponent
    // there). The field shows 0.DDD..., one decade up. A zero has no decade:
    // its field exponent is 0.
    char digits[FIELD_DECIMALS_CAPACITY];
    int exponent = 0;
    if (value == 0.0) {
        fill(digits, static_cast<std::size_t>(d), '0');
    } else {
        char buf[CONVERSION_CAPACITY];
        const std::size_t n = convert(buf, std::chars_format::scientific, d - 1, std::fabs(value));
        // Layout of buf: digit, then '.' and d-1 digits when d > 1, 'e', sign,
        // two or three digits.
        const std::size_t e = d > 1 ? static_cast<std::size_t>(d) + 1 : 1;
        if (n < e + 4 || n > e + 5 || buf[e] != 'e' || (d > 1 && buf[1] != '.')) {
            misuse("unexpected E conversion");
        }
        digits[0] = buf[0];
        std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(d - 1));
        int x = 0;
        for (std::size_t k = e + 2; k < n; ++k)
            x = x * 10 + (buf[k] - '0');
        if (buf[e + 1] == '-') x = -x;
        exponent = x + 1;
    }

    char* p = out;
    fill(p, static_cast<std::size_t>(room), ' ');
    p += room;
    if (negative) *p++ = '-';
    if (leadingZero) *p++ = '0';
    *p++ = '.';
    std::memcpy(p, digits, static_cast<std::size_t>(d));
    p += d;

    // Exponent text, always four characters: E±dd, or ±ddd without the letter
    // once the exponent needs three digits (a double's reach is -323..+309).
    const int magnitude = exponent < 0 ? -exponent : exponent;
    const char sign = exponent < 0 ? '-' : '+';
    if (magnitude <= 99) {
        *p++ = 'E';
        *p++ = sign;
    } else {
        *p++ = sign;
        *p++ = static_cast<char>('0' + magnitude / 100);
    }
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return static_cast<std::size_t>(w);
}

std::size_t formatFField(int w, int d, double value, char* out)
{
    checkWidth(w);
    if (d < 0 || d > FIELD_DECIMALS_CAPACITY) misuse("F field precision out of range");

    bool negative = value < 0.0;

    // The magnitude's text: integer digits (at least one), '.', d digits; or
    // "inf" / "nan". fabs also clears the sign bit of minus zero and of a NaN,
    // so the conversion itself never writes a sign. At d = 0 the fixed text
    // has no point; the field always shows one after a number.
    char t[CONVERSION_CAPACITY];
    std::size_t n = convert(t, std::chars_format::fixed, d, std::fabs(value));
    if (d == 0 && std::isfinite(value)) t[n++] = '.';
    const char* text = t;

    // A negative value that rounds to zero at this precision prints unsigned.
    // (The text has no terminating NUL: only its n characters are looked at.)
    if (negative && showsZero(t, n)) negative = false;

    std::size_t need = n + (negative ? 1 : 0);
    const std::size_t width = static_cast<std::size_t>(w);
    if (need > width) {
        // One character short: the leading 0 of a value below 1 gives way.
        if (t[0] == '0' && need - 1 == width) {
            ++text;
            --n;
            --need;
        } else {
            return asterisks(w, out);
        }
    }
    char* p = out;
    fill(p, width - need, ' ');
    p += width - need;
    if (negative) *p++ = '-';
    std::memcpy(p, text, n);
    return width;
}

std::size_t formatIField(int w, std::int32_t value, char* out)
{
    checkWidth(w);
    const bool negative = value < 0;
    // The magnitude in 64 bits, so that INT32_MIN has one.
    std::int64_t magnitude = value;
    if (negative) magnitude = -magnitude;
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t need = count + (negative ? 1 : 0);
    const std::size_t width = static_cast<std::size_t>(w);
    if (need > width) return asterisks(w, out);
    char* p = out;
    fill(p, width - need, ' ');
    p += width - need;
    if (negative) *p++ = '-';
    while (count > 0)
        *p++ = digits[--count];
    return width;
}

// --- records --------------------------------------------------------------

std::size_t formatRecord(const Layout& layout, const RecordValue* values, std::size_t count,
                         char* out, std::size_t capacity)
{
    if (!layout.valid) misuse("record written with a layout that did not parse");
    if (count != static_cast<std::size_t>(layout.count)) {
        misuse("record written with a value count that differs from its layout's field count");
    }
    if (recordWidth(layout) > capacity) misuse("record buffer smaller than the record");
    std::size_t len = 0;
    for (int k = 0; k < layout.count; ++k) {
        const FieldDescriptor& f = layout.field[k];
        const RecordValue& v = values[k];
        switch (f.letter) {
            case 'E':
                if (v.isInteger) misuse("integer value for an E field");
                len += formatEField(f.w, f.d, v.real, out + len);
                break;
            case 'F':
                if (v.isInteger) misuse("integer value for an F field");
                len += formatFField(f.w, f.d, v.real, out + len);
                break;
            case 'I':
                if (!v.isInteger) misuse("real value for an I field");
                len += formatIField(f.w, v.integer, out + len);
                break;
            default:
                misuse("A field in a record write (A is for reading label lines)");
        }
    }
    return len;
}

void writeRecord(int unitNumber, const Layout& layout, const RecordValue* values, std::size_t count)
{
    beginWrite(unitNumber, WriteKind::RECORD, layout.text);
    char line[RECORD_CAPACITY];
    const std::size_t len = formatRecord(layout, values, count, line, sizeof line);
    // The record and its line end leave in one write, so a record is either
    // wholly in the file or not at all.
    writeLine(unitNumber, line, len);
    endRecordWrite();
}

}  // namespace textio
