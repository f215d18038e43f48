// The deck reader: label lines and free-form value reads from the deck on
// unit 1.
//
// The deck is read with read(2) into the reader's own fixed buffer, one byte
// at a time through nextChar, which hides the CR of a CR LF line end and
// turns a 0x1A byte into the end of the file. Every failure is fatal and
// goes to fatalIoError; nothing here returns an error.
//
// An optional trace watches the reads for --check: the line and the text of
// every value and the events behind typical deck mistakes. It only records;
// no decision of the reader depends on it, so a deck reads to the same values
// with or without one.
#include "textio/deck.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "textio/process.h"

namespace textio {
namespace {

constexpr int NO_PUSHBACK = -2;
constexpr int END = -1;  // nextChar's end of file
constexpr unsigned char CTRL_Z = 0x1A;

constexpr const char* LABEL_LAYOUT = "(A76)";
constexpr const char* LIST_LAYOUT = "list io";
constexpr int LABEL_FIELD = 76;  // positions read by a label line
constexpr int LABEL_SKIP = 26;   // of which the first are dropped

constexpr int MAX_DIGITS = 40;                // significant digits kept of a number
constexpr long EXPONENT_LIMIT = 99999999;     // largest exponent field magnitude
constexpr long long EXPONENT_CLAMP = 999999;  // beyond this, 40 digits are inf or 0 anyway

// The deck's line `line` as it stands in the file, for a trace's stop: the
// file is read again from its start (only ever when a traced read failed).
std::string deckLine(const char* name, int line)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    int at = 1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t k = 0; k < n && at <= line; ++k) {
            const char c = buffer[k];
            if (static_cast<unsigned char>(c) == CTRL_Z) {
                at = line + 1;
            } else if (c == '\n') {
                ++at;
            } else if (at == line) {
                text.push_back(c);
            }
        }
        if (at > line) break;
    }
    ::close(fd);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// A failure of the reader: the report and the end of the process, or, when
// traced, the stop recorded and DeckStopped thrown.
[[noreturn]] void fail(DeckReader& deck, const char* op, int code)
{
    if (deck.trace == nullptr) fatalIoError(op, code);
    TracedStop& stop = deck.trace->stop;
    stop.line = deck.line;
    stop.inLabel = ioState().currentLayout != nullptr &&
                   std::strcmp(ioState().currentLayout, LABEL_LAYOUT) == 0;
    stop.atEnd = code == END_OF_FILE;
    stop.failure = op;
    if (code == END_OF_FILE) {
        stop.failure += ": end of file";
    } else if (code == ERR_LIST_INPUT) {
        stop.failure += ": incomprehensible list input";
    } else if (code == ERR_UNEXPECTED_CHARACTER) {
        stop.failure += ": read unexpected character";
    } else {
        stop.failure += std::string(": ") + std::strerror(code);
    }
    stop.text = stop.atEnd ? "" : deckLine(unit(FILE_UNIT).name, stop.line);
    deck.capture = nullptr;
    throw DeckStopped{};
}

// --- bytes ---

void fill(DeckReader& deck)
{
    for (;;) {
        const ssize_t n = ::read(deck.fd, deck.buffer, DECK_BUFFER);
        if (n > 0) {
            deck.pos = 0;
            deck.len = static_cast<std::size_t>(n);
            return;
        }
        if (n == 0) {
            deck.fileEnded = true;
            return;
        }
        if (errno == EINTR) continue;
        // A failing file (a directory named as the deck, an I/O error) cannot
        // be read around: the read ends here with the system's error.
        deck.readError = errno;
        fail(deck, "list in", deck.readError);
    }
}

// The next raw byte without consuming it, or END. A 0x1A byte is the end of
// the deck: nothing at or after it is ever read.
int peekByte(DeckReader& deck)
{
    if (deck.fileEnded) return END;
    if (deck.pos == deck.len) fill(deck);
    if (deck.fileEnded) return END;
    const unsigned char b = deck.buffer[deck.pos];
    if (b == CTRL_Z) {
        deck.fileEnded = true;
        return END;
    }
    return b;
}

// The next character of the deck: a byte, '\n' for a line end (CR LF or
// LF), or END. Meeting the end sets the connection's end-of-file flag.
int nextChar(DeckReader& deck)
{
    int c;
    if (deck.pushedBack != NO_PUSHBACK) {
        c = deck.pushedBack;
        deck.pushedBack = NO_PUSHBACK;
    } else {
        c = peekByte(deck);
        if (c != END) {
            ++deck.pos;
            // A CR directly before LF belongs to the line end; a lone CR is data.
            if (c == '\r' && peekByte(deck) == '\n') {
                ++deck.pos;
                c = '\n';
            }
        }
    }
    if (c == END) unit(FILE_UNIT).endOfFile = true;
    if (c == '\n') ++deck.line;
    if (deck.capture != nullptr && c != END) deck.capture->push_back(static_cast<char>(c));
    return c;
}

// Only ever called right after nextChar returned c.
void pushBack(DeckReader& deck, int c)
{
    deck.pushedBack = c;
    if (c == '\n') --deck.line;
    if (deck.capture != nullptr && c != END && !deck.capture->empty()) deck.capture->pop_back();
}

// A captured line or rest of a line, without its line end and outer blanks.
std::string trimmed(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (e > b && (s[e - 1] == '\n' || s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    return s.substr(b, e - b);
}

// Consumes the rest of the line through its line end; the end of the file
// may come first (the flag is then set, without a failure).
void discardLine(DeckReader& deck)
{
    for (;;) {
        const int c = nextChar(deck);
        if (c == '\n' || c == END) return;
    }
}

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}
bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}
bool isExponentLetter(int c)
{
    return c == 'D' || c == 'E' || c == 'd' || c == 'e';
}

[[noreturn]] void failList(DeckReader& deck, const char* op)
{
    fail(deck, op, ERR_LIST_INPUT);
}
[[noreturn]] void failInteger(DeckReader& deck)
{
    fail(deck, "invalid integer", ERR_UNEXPECTED_CHARACTER);
}

// --- numbers ---

// The state of one value read (reset at its start) and the last scanned
// value, which a repeat count gives again to the following items.
struct ValueRead {
    std::int32_t repeat = 0;
    bool stop = false;
    bool present = false;
    double value = 0.0;
};

// The significant digits of one number and its decimal exponent. The
// exponent is 64-bit: a line of any length of digits or of zeros after the
// point moves it by one per byte, far from any limit.
struct Digits {
    char text[MAX_DIGITS];
    int stored = 0;
    bool dropped = false;    // a digit before the point beyond the 40th
    bool seen = false;       // any digit, zeros included
    long long exponent = 0;  // decimal exponent of the stored digits as an integer
};

// Correctly rounded conversion of [-]DIGITSeEXP. glibc's strtod rounds
// correctly and turns magnitudes beyond the double range into infinity or
// (a signed) zero.
double convert(bool negative, Digits& d)
{
    if (d.stored == 0) return 0.0;  // "-0", "-.0" and the like read as +0
    while (d.stored > 0 && d.text[d.stored - 1] == '0') {
        --d.stored;
        ++d.exponent;
    }
    long long exp = d.exponent;
    if (exp > EXPONENT_CLAMP) exp = EXPONENT_CLAMP;
    if (exp < -EXPONENT_CLAMP) exp = -EXPONENT_CLAMP;

    char text[1 + MAX_DIGITS + 1 + 24 + 1];
    std::size_t n = 0;
    if (negative) text[n++] = '-';
    std::memcpy(text + n, d.text, static_cast<std::size_t>(d.stored));
    n += static_cast<std::size_t>(d.stored);
    text[n++] = 'e';
    const std::to_chars_result r = std::to_chars(text + n, text + sizeof text - 1, exp);
    *r.ptr = '\0';
    return std::strtod(text, nullptr);
}

// The number scanner for one item read into a destination of kind `kind`.
// Called only when no repeat count is running; leaves vr.value, vr.present
// and vr.repeat set, and the character that ended the number pushed back.
// `seen`, when tracing, records what the item was made of.
void scanNumber(DeckReader& deck, ValueRead& vr, ValueDest::Kind kind, TracedValue* seen)
{
    const bool integer = kind == ValueDest::Kind::INTEGER;
    vr.repeat = 1;
    bool countRead = false;

    for (;;) {  // once, or twice after a repeat count
        bool negative = false;
        Digits d;
        int c = nextChar(deck);
        if (c == '-') {
            negative = true;
            c = nextChar(deck);
        } else if (c == '+') {
            c = nextChar(deck);
        }

        while (c == '0') {
            d.seen = true;
            c = nextChar(deck);
        }
        while (isDigit(c)) {
            d.seen = true;
            if (d.stored < MAX_DIGITS) {
                d.text[d.stored++] = static_cast<char>(c);
            } else {
                d.dropped = true;
                ++d.exponent;
            }
            c = nextChar(deck);
        }

        if (c == '*' && !countRead) {
            // The digits were a repeat count.
            if (d.stored == 0 || d.dropped || negative) failList(deck, "bad repetition count");
            long long count = 0;
            for (int k = 0; k < d.stored; ++k) {
                count = count * 10 + (d.text[k] - '0');
                if (count > INT32_MAX) failList(deck, "bad repetition count");  // over-long count
            }
            vr.repeat = static_cast<std::int32_t>(count);
            countRead = true;
            continue;
        }

        if (c == '.') {
            if (integer) failInteger(deck);
            c = nextChar(deck);
            if (d.stored == 0) {
                while (c == '0') {
                    d.seen = true;
                    --d.exponent;
                    c = nextChar(deck);
                }
            }
            while (isDigit(c)) {
                d.seen = true;
                if (d.stored < MAX_DIGITS) {
                    d.text[d.stored++] = static_cast<char>(c);
                    --d.exponent;
                }
                c = nextChar(deck);
            }
        }

        // Exponent: a sign directly after the digits (1.5-3), or a letter.
        bool hasExponent = false;
        bool exponentNegative = false;
        if (c == '+' || c == '-') {
            hasExponent = true;
            exponentNegative = c == '-';
            c = nextChar(deck);
        } else if (d.seen && isExponentLetter(c)) {
            if (integer) failInteger(deck);
            hasExponent = true;
            c = nextChar(deck);
            if (c == '+' || c == '-') {
                exponentNegative = c == '-';
                c = nextChar(deck);
            }
        }
        if (hasExponent) {
            if (!isDigit(c)) failList(deck, "exponent field");
            long field = 0;
            while (isDigit(c)) {
                field = field * 10 + (c - '0');
                if (field > EXPONENT_LIMIT) failList(deck, "exponent field");
                c = nextChar(deck);
            }
            d.exponent += exponentNegative ? -field : field;
        }

        pushBack(deck, c);
        vr.value = convert(negative, d);
        if (seen != nullptr) {
            seen->exponentInInteger = integer && hasExponent;
            seen->fromRepeatCount = countRead;
            seen->endedAtPoint = c == '.';
            // The next byte is read by the reader anyway (by the next item or the
            // discard of the line), so looking at it changes nothing.
            seen->endedAtComma = c == ',' && isDigit(peekByte(deck));
            if (!(isBlank(c) || c == ',' || c == '/' || c == '\n' || c == END || c == '.')) {
                seen->endedAt = static_cast<char>(c);
            }
        }

        if (d.seen) {
            vr.present = true;
        } else if (c == ',' || c == '/' || (countRead && (isBlank(c) || c == '\n'))) {
            vr.present = false;
        } else {
            failList(deck, "invalid number");
        }
        return;
    }
}

void store(DeckReader& deck, const ValueDest& dest, double value)
{
    if (dest.kind == ValueDest::Kind::REAL) {
        *static_cast<double*>(dest.target) = value;
        return;
    }
    // Truncation toward zero; a value no 32-bit integer can hold is refused
    // rather than wrapped.
    const double t = std::trunc(value);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) failInteger(deck);
    *static_cast<std::int32_t*>(dest.target) = static_cast<std::int32_t>(t);
}

}  // namespace

void openDeck(DeckReader& deck, const char* name)
{
    Unit& u = unit(FILE_UNIT);
    if (u.connected && u.fd > STDERR_FILENO) ::close(u.fd);
    u = Unit{};
    std::size_t n = std::strlen(name);
    if (n >= UNIT_NAME_CAPACITY) n = UNIT_NAME_CAPACITY - 1;
    std::memcpy(u.name, name, n);
    u.name[n] = '\0';
    u.named = true;
    u.readOnly = true;

    IoState& io = ioState();
    io.currentUnit = FILE_UNIT;
    io.external = true;

    deck.fd = -1;
    deck.pos = deck.len = 0;
    deck.fileEnded = false;
    deck.readError = 0;
    deck.pushedBack = NO_PUSHBACK;

    // Status "old": the deck must exist; it is never created or written.
    deck.line = 1;
    deck.capture = nullptr;
    int fd;
    do {
        fd = ::open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fatalIoError("open", errno);  // the unit keeps the name for the report
    deck.fd = fd;
    u.fd = fd;
    u.connected = true;
}

void readLabel(DeckReader& deck)
{
    IoState& io = ioState();
    io.currentUnit = FILE_UNIT;
    io.reading = io.sequential = io.formatted = io.external = true;
    io.currentLayout = LABEL_LAYOUT;
    if (unit(FILE_UNIT).endOfFile) fail(deck, "read start", END_OF_FILE);
    TracedLabel* traced = nullptr;
    if (deck.trace != nullptr) {
        deck.trace->labels.emplace_back();
        traced = &deck.trace->labels.back();
        traced->line = deck.line;
        deck.capture = &traced->text;
    }

    // 76 positions; past the line end each reads as a blank, and the line end
    // itself stays for the discard below.
    bool lineEnded = false;
    for (int p = 0; p < LABEL_FIELD; ++p) {
        int c = ' ';
        if (!lineEnded) {
            c = nextChar(deck);
            if (c == END) {
                if (traced != nullptr) {  // no label was read: the trace keeps those that were
                    deck.capture = nullptr;
                    deck.trace->labels.pop_back();
                }
                fail(deck, "fmt", END_OF_FILE);
            }
            if (c == '\n') {
                pushBack(deck, c);
                lineEnded = true;
                c = ' ';
            }
        }
        if (p >= LABEL_SKIP) deck.label[p - LABEL_SKIP] = static_cast<char>(c);
    }
    discardLine(deck);
    io.currentLayout = nullptr;
    if (traced != nullptr) {
        deck.capture = nullptr;
        std::string& t = traced->text;
        if (!t.empty() && t.back() == '\n') t.pop_back();
    }
}

namespace {
void readItems(DeckReader& deck, const ValueDest* dests, std::size_t count, TracedRead* traced,
               TracedValue*& repeated, ValueRead& vr, std::size_t& k);
void finishRead(DeckReader& deck, const ValueDest* dests, std::size_t count, TracedRead* traced);
}  // namespace

void readValues(DeckReader& deck, const ValueDest* dests, std::size_t count)
{
    IoState& io = ioState();
    io.currentUnit = FILE_UNIT;
    io.reading = io.formatted = io.external = true;
    io.currentLayout = LIST_LAYOUT;  // kept after the read
    TracedRead* traced = nullptr;
    if (deck.trace != nullptr) {
        deck.trace->reads.emplace_back();
        traced = &deck.trace->reads.back();
        traced->startLine = deck.line;
        traced->values.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            traced->values[k].integer = dests[k].kind == ValueDest::Kind::INTEGER;
        }
    }
    if (unit(FILE_UNIT).endOfFile) fail(deck, "read start", END_OF_FILE);
    TracedValue* repeated = nullptr;  // the item a running repeat count gives again

    ValueRead vr;
    std::size_t k = 0;
    try {
        readItems(deck, dests, count, traced, repeated, vr, k);
    } catch (const DeckStopped&) {
        // The items before the failing one hold what was read; the trace
        // shows them, and the one reading stopped at.
        deck.trace->stop.item = k;
        for (std::size_t j = 0; j < k; ++j) {
            TracedValue& v = traced->values[j];
            if (v.line > traced->endLine) traced->endLine = v.line;
            v.value = dests[j].kind == ValueDest::Kind::REAL
                          ? *static_cast<const double*>(dests[j].target)
                          : *static_cast<const std::int32_t*>(dests[j].target);
        }
        if (traced->values[k].line > traced->endLine) traced->endLine = traced->values[k].line;
        throw;
    }
    finishRead(deck, dests, count, traced);
}

namespace {

void readItems(DeckReader& deck, const ValueDest* dests, std::size_t count, TracedRead* traced,
               TracedValue*& repeated, ValueRead& vr, std::size_t& k)
{
    Unit& u = unit(FILE_UNIT);
    for (k = 0; k < count; ++k) {
        if (vr.stop) break;
        TracedValue* seen = traced != nullptr ? &traced->values[k] : nullptr;
        // NOTE: checked before the repeat count, so even a repeated value
        // cannot outlive an end of file met earlier in this read.
        if (u.endOfFile) fail(deck, "list in", END_OF_FILE);

        bool scanned = true;
        if (vr.repeat == 0) {
            vr.present = false;
            int c = nextChar(deck);
            while (isBlank(c) || c == '\n')
                c = nextChar(deck);
            if (c == END) fail(deck, "list in", END_OF_FILE);
            if (seen != nullptr) seen->line = deck.line;
            if (c == ',') {
                vr.repeat = 1;
                scanned = false;
                if (seen != nullptr) seen->source = TracedValue::Source::NULL_ITEM;
            } else if (c == '/') {
                vr.stop = true;
                scanned = false;
                if (seen != nullptr) {
                    seen->line = 0;
                    traced->slashLine = deck.line;
                }
            } else {
                pushBack(deck, c);
                if (seen != nullptr) deck.capture = &seen->text;
                scanNumber(deck, vr, dests[k].kind, seen);
                deck.capture = nullptr;
                if (seen != nullptr) {
                    seen->source =
                        vr.present ? TracedValue::Source::SCANNED : TracedValue::Source::NULL_ITEM;
                    repeated = seen;
                }
            }
        } else if (seen != nullptr && repeated != nullptr) {
            // A repeat count is running, and the item takes the last value (or
            // null) again without reading anything.
            seen->source =
                vr.present ? TracedValue::Source::REPEATED : TracedValue::Source::NULL_ITEM;
            seen->line = repeated->line;
            seen->text = repeated->text;
            seen->fromRepeatCount = true;
        }

        if (scanned) {
            int c = nextChar(deck);
            while (isBlank(c))
                c = nextChar(deck);
            if (c == ',' && vr.repeat <= 1) {
                // the separator belongs to this item
            } else {
                pushBack(deck, c);
            }
        }

        if (vr.stop) break;
        if (seen != nullptr && vr.present) {
            seen->truncated = seen->integer && vr.value != std::trunc(vr.value);
        }
        if (vr.present) store(deck, dests[k], vr.value);
        if (vr.repeat > 0) --vr.repeat;
    }
}

// The rest of the last line discarded; the trace completed with the values.
void finishRead(DeckReader& deck, const ValueDest* dests, std::size_t count, TracedRead* traced)
{
    Unit& u = unit(FILE_UNIT);
    if (traced == nullptr) {
        if (!u.endOfFile) discardLine(deck);
        return;
    }
    const int lastLine = deck.line;
    std::string rest;
    if (!u.endOfFile) {
        deck.capture = &rest;
        discardLine(deck);
        deck.capture = nullptr;
    }
    traced->discarded = trimmed(rest);
    traced->discardedLine = lastLine;
    for (TracedValue& v : traced->values) {
        if (v.line > traced->endLine) traced->endLine = v.line;
    }
    for (std::size_t k = 0; k < count; ++k) {
        traced->values[k].value = dests[k].kind == ValueDest::Kind::REAL
                                      ? *static_cast<const double*>(dests[k].target)
                                      : *static_cast<const std::int32_t*>(dests[k].target);
    }
}

// The first line with text after the last read, for the trace. Read past
// the reader, and any read error only ends the look: the program ignores
// this part of the file, so nothing here may fail.
void traceRest(DeckReader& deck)
{
    DeckTrace& t = *deck.trace;
    int line = deck.line;
    std::string text;
    auto take = [&](int c) {  // false once a line with text is complete
        if (c == '\n') {
            const std::string s = trimmed(text);
            if (!s.empty()) {
                t.restLine = line;
                t.rest = s;
                return false;
            }
            text.clear();
            ++line;
            return true;
        }
        if (c != '\r') text.push_back(static_cast<char>(c));
        return true;
    };
    if (unit(FILE_UNIT).endOfFile) return;
    if (deck.pushedBack >= 0 && !take(deck.pushedBack)) return;
    for (;;) {
        while (deck.pos < deck.len) {
            const unsigned char b = deck.buffer[deck.pos++];
            if (b == CTRL_Z || !take(b)) return;
        }
        if (deck.fileEnded) break;
        const ssize_t n = ::read(deck.fd, deck.buffer, DECK_BUFFER);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        deck.pos = 0;
        deck.len = static_cast<std::size_t>(n);
    }
    take('\n');
}

}  // namespace

void closeDeck(DeckReader& deck)
{
    if (deck.trace != nullptr && deck.fd >= 0) traceRest(deck);
    Unit& u = unit(FILE_UNIT);
    const int fd = deck.fd;
    // Disconnected first, so a signal's close-all never closes the descriptor twice.
    u = Unit{};
    deck.fd = -1;
    deck.pos = deck.len = 0;
    deck.fileEnded = false;
    deck.pushedBack = NO_PUSHBACK;
    if (fd >= 0) ::close(fd);
}

}  // namespace textio
