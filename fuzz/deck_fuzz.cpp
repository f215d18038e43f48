#include "deck_fuzz.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "textio/deck.h"
#include "textio/process.h"

namespace fuzzing {

namespace {

// Largest planet count of each program: what its body table holds.
constexpr int POINTGRAD_PLANETS = 14;
constexpr int DRIFTBODY_PLANETS = 15;
constexpr int DRIFTSYS_PLANETS = 16;
constexpr int MOST_PLANETS = 16;

// What the reader was doing when a report came: the report's layout line
// and its first line must agree with it.
struct Step {
    bool label = false;    // a label line, else a value read
    bool integer = false;  // the value read has an integer destination
};

// The destinations of one deck, all starting at zero as in the programs.
struct DeckValues {
    double Mcentral = 0.0, dt = 0.0;
    std::int32_t np = 0, nsteps = 0;
    double body[5] = {};
    double planet[MOST_PLANETS][6] = {};
};

class Reader {
public:
    explicit Reader(textio::DeckReader& deck) : deck_(deck) {}
    void label()
    {
        step_ = Step{true, false};
        textio::readLabel(deck_);
    }
    void reals(double* v, std::size_t n)
    {
        step_ = Step{false, false};
        textio::ValueDest dests[6];
        for (std::size_t k = 0; k < n; ++k)
            dests[k] = textio::asReal(v[k]);
        const textio::ValueDest* list = dests;  // the pointer-and-count overload
        textio::readValues(deck_, list, n);
    }
    void integer(std::int32_t& v)
    {
        step_ = Step{false, true};
        textio::readValues(deck_, v);
    }
    void realAndInteger(double& r, std::int32_t& v)
    {
        step_ = Step{false, true};
        textio::readValues(deck_, r, v);
    }
    const Step& step() const { return step_; }

private:
    textio::DeckReader& deck_;
    Step step_;
};

// The planets, one value read each, into a table of exactly the program's
// capacity: a count past it must have been refused before we get here.
void readPlanets(Reader& r, DeckValues& v, int capacity)
{
    require(v.np <= capacity, "planet count past the table was not refused");
    for (int p = 0; p < v.np; ++p)
        r.reals(v.planet[p], 6);
}

// Returns false when the deck is refused for its planet count.
bool readLayout(DeckProgram program, Reader& r, DeckValues& v)
{
    switch (program) {
        case DeckProgram::POINTGRAD:
            r.label();
            r.reals(&v.Mcentral, 1);
            r.label();
            r.reals(v.body, 5);
            r.label();
            r.integer(v.np);
            if (v.np > POINTGRAD_PLANETS) return false;
            r.label();  // read whatever np is
            readPlanets(r, v, POINTGRAD_PLANETS);
            return true;
        case DeckProgram::DRIFTBODY:
            r.label();
            r.reals(v.body, 5);
            r.label();
            r.integer(v.np);
            if (v.np > DRIFTBODY_PLANETS) return false;
            r.label();
            readPlanets(r, v, DRIFTBODY_PLANETS);
            r.label();
            r.realAndInteger(v.dt, v.nsteps);
            r.label();
            r.reals(&v.Mcentral, 1);
            return true;
        case DeckProgram::DRIFTSYS:
            r.label();
            r.integer(v.np);
            if (v.np > DRIFTSYS_PLANETS) return false;
            r.label();
            readPlanets(r, v, DRIFTSYS_PLANETS);
            r.label();
            r.realAndInteger(v.dt, v.nsteps);
            r.label();
            r.reals(&v.Mcentral, 1);
            return true;
    }
    return true;
}

constexpr std::string_view EOF_FIRST_LINES[] = {"fmt: end of file", "read start: end of file"};
constexpr std::string_view VALUE_FIRST_LINES[] = {
    "read start: end of file",
    "list in: end of file",
    "invalid number: incomprehensible list input",
    "bad repetition count: incomprehensible list input",
    "exponent field: incomprehensible list input",
};
constexpr std::string_view INVALID_INTEGER = "invalid integer: read unexpected character";

template <std::size_t N>
bool oneOf(std::string_view line, const std::string_view (&choices)[N])
{
    for (const std::string_view c : choices) {
        if (line == c) return true;
    }
    return false;
}

// A deck failure report: four lines, each as the failure table of the deck
// reader gives it for the step in progress.
void checkReport(const std::string& text, const Step& step, const char* deckName)
{
    std::string_view lines[8];
    const std::size_t n = splitReport(text, lines, 8);
    require(n == 4, "deck failure report does not have four lines", text);
    if (step.label) {
        require(oneOf(lines[0], EOF_FIRST_LINES), "unexpected first line for a label line", text);
    } else {
        require(oneOf(lines[0], VALUE_FIRST_LINES) || (step.integer && lines[0] == INVALID_INTEGER),
                "unexpected first line for a value read", text);
    }
    require(lines[1] == std::string("apparent state: unit 1 named ") + deckName,
            "unit line does not name the deck", text);
    require(lines[2] == (step.label ? "last format: (A76)" : "last format: list io"),
            "layout line does not match the read", text);
    require(lines[3] == "lately reading sequential formatted external IO", "state line", text);
}

}  // namespace

namespace {

// How one input ended, and everything it read.
struct Outcome {
    enum class End { READ, REFUSED, REPORT } end = End::READ;
    std::string report;
    DeckValues values;
};

// `traced`: with the observer --check attaches, which must change nothing.
Outcome runDeck(DeckProgram program, const std::uint8_t* data, std::size_t size,
                bool traced = false)
{
    static MemoryFile file;
    static textio::DeckReader deck;  // 64 KB: static, as in the programs
    static textio::DeckTrace trace;
    catchFailureReports();
    file.load(data, size);
    trace = textio::DeckTrace{};
    deck.trace = traced ? &trace : nullptr;

    Outcome out;
    Reader reader(deck);
    textio::openDeck(deck, file.name());
    const int fd = deck.fd;
    require(fd >= 0, "the deck did not open");
    try {
        if (!readLayout(program, reader, out.values)) out.end = Outcome::End::REFUSED;
        textio::closeDeck(deck);
    } catch (const FailureReport& report) {
        checkReport(report.text, reader.step(), file.name());
        out.end = Outcome::End::REPORT;
        out.report = report.text;
    } catch (const textio::DeckStopped&) {
        // Traced, the reader stops where it would fail, with the report's
        // first line in the trace; --check's exit then closes the deck.
        require(traced, "an untraced deck stopped without its report");
        require(trace.stop.line > 0, "a stopped deck has no line");
        out.end = Outcome::End::REPORT;
        out.report = trace.stop.failure;
        textio::closeDeck(deck);
    }
    // Whichever way the input ended, the deck is closed and unit 1 is free.
    require(descriptorClosed(fd), "the deck's descriptor is still open");
    require(!textio::unit(textio::FILE_UNIT).connected, "unit 1 is still connected");
    return out;
}

// Whether the first line of the deck ends with a line end: then blanks put
// in front of it leave the deck's meaning unchanged, since every layout
// starts with a label line, read whole whatever its length.
bool firstLineEnded(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] == '\n') return true;
        if (data[k] == 0x1A) return false;  // the deck ends here
    }
    return false;
}

}  // namespace

void fuzzDeck(DeckProgram program, const std::uint8_t* data, std::size_t size)
{
    const Outcome plain = runDeck(program, data, size);

    // Read again with a trace attached: the same end and values, and where
    // the plain read fails, a stop with the report's first line.
    const Outcome traced = runDeck(program, data, size, true);
    require(traced.end == plain.end &&
                traced.report == plain.report.substr(0, plain.report.find("\r\n")),
            "a deck ends differently when traced", traced.report);
    require(std::memcmp(&traced.values, &plain.values, sizeof plain.values) == 0,
            "a deck reads other values when traced");

    // The same deck again with its first line padded so that the reader's
    // buffer ends inside the deck (at a point the input picks): the result
    // must not depend on where one read(2) stops and the next begins. Short
    // inputs never reach that edge otherwise.
    // Reading 64 KB of padding costs a hundred times a short deck, so one
    // input in 16 (by its byte sum) takes this second run.
    if (size >= textio::DECK_BUFFER || !firstLineEnded(data, size)) return;
    std::size_t sum = 0;
    for (std::size_t k = 0; k < size; ++k)
        sum += data[k];
    if (sum % 16 != 0) return;
    sum /= 16;
    const std::size_t edge = sum % (size + 1);  // input byte that starts the second buffer
    const std::size_t pad = textio::DECK_BUFFER - edge;
    static std::vector<std::uint8_t> padded;
    padded.assign(pad, ' ');
    padded.insert(padded.end(), data, data + size);
    const Outcome shifted = runDeck(program, padded.data(), padded.size());
    require(shifted.end == plain.end && shifted.report == plain.report,
            "a deck ends differently when the buffer edge moves", shifted.report);
    require(std::memcmp(&shifted.values, &plain.values, sizeof plain.values) == 0,
            "a deck reads other values when the buffer edge moves");
}

}  // namespace fuzzing
