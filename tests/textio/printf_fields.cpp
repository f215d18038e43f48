// The writers as they were: every digit from one snprintf conversion
// ("%#.*E", "%#.*f" or "%.9G") of the magnitude, which glibc rounds
// correctly from the double's exact binary value, ties to even in the
// default rounding mode.
#include "printf_fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace printf_fields {
namespace {

constexpr int FIELD_DECIMALS_CAPACITY = 64;
constexpr std::size_t CONVERSION_CAPACITY = 309 + 1 + FIELD_DECIMALS_CAPACITY + 32;

[[noreturn]] void misuse(const char* what)
{
    std::fputs("printf reference writer: ", stderr);
    std::fputs(what, stderr);
    std::fputs("\n", stderr);
    std::abort();
}

std::size_t asterisks(int w, char* out)
{
    std::memset(out, '*', static_cast<std::size_t>(w));
    return static_cast<std::size_t>(w);
}

std::size_t convert(char* buf, const char* format, int precision, double magnitude)
{
    const int n = std::snprintf(buf, CONVERSION_CAPACITY, format, precision, magnitude);
    if (n < 0 || static_cast<std::size_t>(n) >= CONVERSION_CAPACITY) misuse("conversion overflow");
    return static_cast<std::size_t>(n);
}

}  // namespace

std::size_t formatEField(int w, int d, double value, char* out)
{
    const bool negative = value < 0.0;
    const int s = negative ? 1 : 0;
    int room = w - (d + 5 + s);
    if (room < 0) return asterisks(w, out);
    const bool leadingZero = room > 0;
    if (leadingZero) --room;

    if (std::isinf(value) || std::isnan(value)) {
        const int blanks = w - 3 - s;
        if (blanks < 0) return asterisks(w, out);
        char* p = out;
        std::memset(p, ' ', static_cast<std::size_t>(blanks));
        p += blanks;
        if (negative) *p++ = '-';
        std::memcpy(p, std::isnan(value) ? "NAN" : "INF", 3);
        return static_cast<std::size_t>(w);
    }

    char digits[FIELD_DECIMALS_CAPACITY];
    int exponent = 0;
    if (value == 0.0) {
        std::memset(digits, '0', static_cast<std::size_t>(d));
    } else {
        char buf[CONVERSION_CAPACITY];
        const std::size_t n = convert(buf, "%#.*E", d - 1, std::fabs(value));
        const std::size_t e = static_cast<std::size_t>(d) + 1;
        if (n < e + 3 || buf[1] != '.' || buf[e] != 'E') misuse("unexpected E conversion");
        digits[0] = buf[0];
        std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(d - 1));
        int x = 0;
        for (std::size_t k = e + 2; k < n; ++k)
            x = x * 10 + (buf[k] - '0');
        if (buf[e + 1] == '-') x = -x;
        exponent = x + 1;
    }

    char* p = out;
    std::memset(p, ' ', static_cast<std::size_t>(room));
    p += room;
    if (negative) *p++ = '-';
    if (leadingZero) *p++ = '0';
    *p++ = '.';
    std::memcpy(p, digits, static_cast<std::size_t>(d));
    p += d;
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
    bool negative = value < 0.0;
    char t[CONVERSION_CAPACITY];
    std::size_t n = convert(t, "%#.*f", d, std::fabs(value));
    const char* text = t;
    if (negative && std::strspn(t, "0.") == n) negative = false;
    std::size_t need = n + (negative ? 1 : 0);
    const std::size_t width = static_cast<std::size_t>(w);
    if (need > width) {
        if (t[0] == '0' && need - 1 == width) {
            ++text;
            --n;
            --need;
        } else {
            return asterisks(w, out);
        }
    }
    char* p = out;
    std::memset(p, ' ', width - need);
    p += width - need;
    if (negative) *p++ = '-';
    std::memcpy(p, text, n);
    return width;
}

std::size_t formatFreeReal(double value, char* out)
{
    out[0] = ' ';
    out[1] = value < 0.0 ? '-' : ' ';
    std::size_t len = 2;
    if (value == 0.0) {
        std::memcpy(out + len, "0.", 2);
        return len + 2;
    }
    if (std::isinf(value) || std::isnan(value)) {
        std::memcpy(out + len, std::isnan(value) ? "NAN" : "INF", 3);
        return len + 3;
    }
    char number[32];
    const int n = std::snprintf(number, sizeof number, "%.9G", std::fabs(value));
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof number) misuse("conversion overflow");
    const std::size_t count = static_cast<std::size_t>(n);
    if (std::memchr(number, '.', count) == nullptr) {
        const char* e = static_cast<const char*>(std::memchr(number, 'E', count));
        const std::size_t mantissa = e == nullptr ? count : static_cast<std::size_t>(e - number);
        std::memcpy(out + len, number, mantissa);
        len += mantissa;
        out[len++] = '.';
        std::memcpy(out + len, number + mantissa, count - mantissa);
        return len + (count - mantissa);
    }
    std::memcpy(out + len, number, count);
    return len + count;
}

}  // namespace printf_fields
