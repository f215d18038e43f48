// The deck reader: label lines and free-form value reads from the one input
// deck of a program, connected on unit 1. Every failure is fatal and goes to
// fatalIoError with its operation word; there is no recovery path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace textio {

inline constexpr std::size_t DECK_BUFFER = 64 * 1024;  // bytes read from the file at a time
inline constexpr std::size_t LABEL_WIDTH = 50;         // the label field (never used by a program)

struct DeckTrace;

// The deck connection. Fixed capacity: without a trace, reading allocates
// nothing.
struct DeckReader {
    int fd = -1;                        // the open deck
    unsigned char buffer[DECK_BUFFER];  // bytes read but not yet consumed
    std::size_t pos = 0, len = 0;       // consumed / filled positions in buffer
    bool fileEnded = false;             // the file (or a 0x1A byte) has been reached
    int readError = 0;                  // errno of a failed read, 0 if none
    int pushedBack = -2;                // one character pushed back (-2: none, -1: end of file)
    char label[LABEL_WIDTH] = {};       // the last label line's positions 27..76
    int line = 1;                       // deck line of the next character (1-based)
    DeckTrace* trace = nullptr;         // optional observer (set before openDeck); reads the same
    std::string* capture = nullptr;     // while tracing: where consumed characters go
};

// What an observer of the reader records. It watches, it never steers: a
// deck reads to exactly the same values with or without one.
struct TracedValue {
    enum class Source {
        SCANNED,    // a number scanned from the deck
        REPEATED,   // given again by a running repeat count (N*value)
        NULL_ITEM,  // a null item (a comma with no value, or N* with none): left unchanged
        NOT_READ,   // after a '/' ended the read: left unchanged
    };
    Source source = Source::NOT_READ;
    int line = 0;                    // deck line the item's text starts on (0 when not read)
    std::string text;                // the characters of the item as scanned ("3*1.5", "1+1", "")
    bool integer = false;            // read into an integer destination
    double value = 0.0;              // the destination's value after the read
    bool exponentInInteger = false;  // an integer written with an exponent ("1+1", "5-1")
    bool fromRepeatCount = false;    // the item's value was given by a repeat count
    bool truncated = false;          // an integer destination got a value with a fraction
    bool endedAtPoint = false;       // the number ended at a second '.' ("1.5.5")
    bool endedAtComma = false;  // the number ended at a ',' with a digit right after ("7,1404")
    char endedAt = 0;           // the character that ended the number when it was not a
                                // blank, tab, comma, '/', line end or end of file; else 0
};
struct TracedRead {
    int startLine = 0;      // line the read started on
    int endLine = 0;        // line its last item came from
    int slashLine = 0;      // a '/' ended it before every item was filled (0: no)
    std::string discarded;  // non-blank text the read dropped from its last line
    int discardedLine = 0;  // ... and that line
    std::vector<TracedValue> values;
};
struct TracedLabel {
    int line = 0;      // the line consumed as the label
    std::string text;  // the whole line, without its line end
};
// Where a traced deck stopped: the failure a run reports there. With a trace
// attached the reader throws DeckStopped instead of ending the process, so
// that --check can say what it read before.
struct TracedStop {
    int line = 0;          // deck line reading stopped on (0: it did not stop)
    bool inLabel = false;  // a label line was due (else a value read, the last of `reads`)
    std::size_t item = 0;  // the item of that value read that could not be read
    bool atEnd = false;    // the deck had ended
    std::string failure;   // the first line of a run's report, "invalid number: incomprehensible
                           // list input"
    std::string text;      // that line of the deck, without its line end ("" at the end)
};
struct DeckStopped {};

struct DeckTrace {
    std::vector<TracedRead> reads;    // in deck order
    std::vector<TracedLabel> labels;  // in deck order
    int restLine = 0;                 // first line with text after the last read (0: none)
    std::string rest;                 // ... and its text; the program never reads it
    TracedStop stop;                  // where reading stopped, if it did
};

// One destination of a value read: a double or a 32-bit signed integer.
struct ValueDest {
    enum class Kind { REAL, INTEGER };
    Kind kind;
    void* target;
};
inline ValueDest asReal(double& v)
{
    return {ValueDest::Kind::REAL, &v};
}
inline ValueDest asInteger(std::int32_t& v)
{
    return {ValueDest::Kind::INTEGER, &v};
}

// Every failure after openDeck ends the process with the failure report, or,
// with a trace attached, fills trace->stop and throws DeckStopped (the values
// read up to the failure are in the trace).

// Opens the deck, which must already exist (status "old"); it is only read.
void openDeck(DeckReader& deck, const char* name);
// Consumes exactly one label line (layout "(A76)").
void readLabel(DeckReader& deck);
// One free-form value read into dests[0..count-1], in order.
void readValues(DeckReader& deck, const ValueDest* dests, std::size_t count);
// Closes the deck and disconnects unit 1; anything left in the file is ignored
// (a trace, when attached, notes the first line of it that holds text).
void closeDeck(DeckReader& deck);

namespace detail {
inline ValueDest toDest(double& v)
{
    return asReal(v);
}
inline ValueDest toDest(std::int32_t& v)
{
    return asInteger(v);
}
}  // namespace detail

// readValues(deck, a, e, i, lnod, lper) for doubles and int32_t destinations.
template <class... T>
requires(sizeof...(T) > 0 &&
         ((std::is_same_v<T, double> ||
           std::is_same_v<T, std::int32_t>)&&...)) void readValues(DeckReader& deck, T&... values)
{
    const ValueDest dests[] = {detail::toDest(values)...};
    readValues(deck, dests, sizeof...(T));
}

}  // namespace textio
