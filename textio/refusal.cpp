// A deck refused: the reason's text, and the one line that ends the run.
#include "frame.h"
#include "textio/checkpoint.h"
#include "textio/process.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace textio {
namespace {
// The value of a refusal: an integer without a point, else 17 digits.
void formatRefusalValue(double value, char* number, std::size_t cap)
{
    // The range test comes first: converting an infinity, a NaN or a value
    // beyond the range of long long is undefined.
    if (value > -1e15 && value < 1e15 && value == std::trunc(value)) {
        std::snprintf(number, cap, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(number, cap, "%.17g", value);
    }
}
}  // namespace

std::string refusalReason(const char* what, double value, const char* allowed)
{
    char number[64];
    formatRefusalValue(value, number, sizeof number);
    std::string reason(what);
    reason += " is ";
    reason += number;
    reason += "; ";
    reason += allowed;
    return reason;
}

void refuseDeck(const char* program, const char* what, double value, const char* allowed)
{
    char number[64];
    formatRefusalValue(value, number, sizeof number);
    frame::Text t;
    t.add(program);
    t.add(": deck refused: ");
    t.add(what);
    t.add(" is ");
    t.add(number);
    t.add("; ");
    t.add(allowed);
    t.endLine();
    writeWhole(STDERR_FILENO, t.buf, t.len);
    // A refusal in the middle of a run (orbits that came to meet) is final:
    // resuming would meet it again, so the run's checkpoint goes too.
    retireCheckpoint();
    std::exit(EXIT_REFUSED);
}

}  // namespace textio
