// Free-form output: the console time line and the header lines.
//
// A real's digits come from one std::to_chars conversion of its magnitude in
// the general format at precision 9, the text of "%.9G" with a lower-case
// exponent letter (correctly rounded from the exact binary value, ties to
// even, as printf under round-to-nearest); the sign, the point that is always
// shown and the upper-case letter are added here. Lines are built in a fixed
// buffer on the stack.
#include "textio/freeform.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "textio/process.h"

namespace textio {
namespace {

[[noreturn]] void misuse(const char* what)
{
    std::fputs("textio free-form writer: ", stderr);
    std::fputs(what, stderr);
    std::fputs("\r\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

std::size_t formatFreeReal(double value, char* out)
{
    // Two leading characters: a blank, then the sign or a blank. Only a value
    // below zero is negative, so minus zero and NaN print unsigned.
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
    // At most "d.dddddddd" + "e-308": well inside the item capacity, with room
    // left for the point that may be inserted.
    char number[32];
    const std::to_chars_result r = std::to_chars(number, number + sizeof number, std::fabs(value),
                                                 std::chars_format::general, 9);
    if (r.ec != std::errc{}) misuse("conversion overflow");
    const std::size_t count = static_cast<std::size_t>(r.ptr - number);
    char* letter = static_cast<char*>(std::memchr(number, 'e', count));
    if (letter != nullptr) *letter = 'E';
    // The general format drops the point of a whole mantissa ("100", "1E+09");
    // the point is always shown, so it goes back in before the exponent or at
    // the end.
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

void composeFreeLines(const FreeItem* items, std::size_t count,
                      void (*emit)(void* context, const char* line, std::size_t len), void* context)
{
    char line[FREE_LINE_CAPACITY];
    std::size_t position = 0;
    for (std::size_t k = 0; k < count; ++k) {
        char real[FREE_ITEM_CAPACITY];
        const char* text;
        std::size_t len;
        if (items[k].isText) {
            if (items[k].text == nullptr) misuse("null text item");
            text = items[k].text;
            len = std::strlen(text);
        } else {
            len = formatFreeReal(items[k].real, real);
            text = real;
        }
        // The line is ended before an item that would bring it to the limit or
        // past it, unless the item is the first of its line.
        if (position > 0 && position + len >= FREE_LINE_LIMIT) {
            emit(context, line, position);
            position = 0;
        }
        // A text starting a line gets one blank in front; a real's own text
        // already begins with one.
        const std::size_t lead = (items[k].isText && position == 0) ? 1 : 0;
        if (position + lead + len > sizeof line)
            misuse("free-form item longer than a line can hold");
        if (lead != 0) line[position++] = ' ';
        std::memcpy(line + position, text, len);
        position += len;
    }
    emit(context, line, position);
}

namespace {

void emitToUnit(void* context, const char* line, std::size_t len)
{
    writeLine(*static_cast<const int*>(context), line, len);
}

}  // namespace

void writeFreeLine(int unitNumber, const FreeItem* items, std::size_t count)
{
    beginWrite(unitNumber, WriteKind::FREE_FORM, nullptr);
    composeFreeLines(items, count, emitToUnit, &unitNumber);
}

}  // namespace textio
