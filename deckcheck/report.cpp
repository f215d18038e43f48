// The --check report: the listing of every value as read, the warnings the
// reader's trace shows, and the closing line with the exit status.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "deckcheck/check.h"

namespace deckcheck {

namespace {

using textio::TracedRead;
using textio::TracedValue;

// Shortest text that reads back as the same double; integers plainly.
std::string valueText(const TracedValue& v)
{
    if (v.integer) return std::to_string(static_cast<long long>(v.value));
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v.value);
    return std::string(buf, r.ptr);
}

std::string trimmedText(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

void put(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fwrite("\r\n", 1, 2, stdout);
}

std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

bool hasPoint(const std::string& s)
{
    return s.find_first_of(".eEdD") != std::string::npos;
}

// A label line that a value read would take for numbers: its first word is a
// number through to its end.
bool looksNumeric(const std::string& text)
{
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    std::size_t e = text.find_first_of(" \t,", b);
    const std::string word = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

}  // namespace

Report::Report(const char* program, const char* deckName, const textio::DeckTrace& trace,
               std::vector<ReadNames> names)
    : program_(program), deckName_(deckName), trace_(trace), names_(std::move(names))
{}

int Report::lineOf(std::size_t read, std::size_t value) const
{
    return trace_.reads.at(read).values.at(value).line;
}

std::string Report::nameOf(std::size_t read, std::size_t value) const
{
    const ReadNames& n = names_.at(read);
    return n.subject.empty() ? n.names.at(value) : n.subject + " " + n.names.at(value);
}

void Report::warn(int line, const std::string& what, const std::string& todo)
{
    warnings_.push_back(
        {line, "warning: line " + std::to_string(line) + ": " + what + "; " + todo});
}

void Report::addReaderWarnings()
{
    const textio::TracedStop& stop = trace_.stop;
    for (std::size_t r = 0; r < trace_.reads.size(); ++r) {
        const TracedRead& read = trace_.reads[r];
        const std::size_t count = read.values.size();
        // The item reading stopped at is the stop's to explain.
        const bool stopped = stop.line != 0 && !stop.inLabel && r + 1 == trace_.reads.size();
        for (std::size_t k = 0; k < (stopped ? stop.item : count); ++k) {
            const TracedValue& v = read.values[k];
            const std::string name = nameOf(r, k);
            if (v.source == TracedValue::Source::SCANNED && v.exponentInInteger) {
                warn(v.line,
                     "the integer " + name + " is written " + quoted(v.text) +
                         ", which reads as a number with an exponent, " + valueText(v),
                     "write it as plain digits");
            }
            if (v.integer && v.fromRepeatCount && v.source != TracedValue::Source::NULL_ITEM) {
                warn(v.line,
                     "the integer " + name + " is given by the repeat count " + quoted(v.text) +
                         " and reads as " + valueText(v),
                     "write every value out; N*x repeats x N times");
            } else if (v.truncated && !v.exponentInInteger) {
                warn(v.line,
                     "the integer " + name + " reads as " + valueText(v) + ", cut from " +
                         quoted(v.text),
                     "write it as plain digits");
            }
            if (v.endedAtPoint) {
                warn(v.line,
                     "the number " + quoted(v.text) + " (" + name +
                         ") is followed by a second point, which starts the next value and "
                         "shifts every later one",
                     "write one point per number");
            }
            if (v.endedAtComma && !hasPoint(v.text)) {
                warn(v.line,
                     "a comma follows " + quoted(v.text) + " (" + name +
                         ") directly and separates it from the digits after it, shifting every "
                         "later value",
                     "write the decimal point as '.', and separate values by blanks");
            }
            if (v.endedAt != 0) {
                warn(v.line,
                     "the number " + quoted(v.text) + " (" + name + ") is cut short by '" +
                         std::string(1, v.endedAt) + "'",
                     "remove the characters glued to the number, or separate them by a blank");
            }
        }
        if (read.slashLine != 0) {
            std::string kept;
            for (std::size_t k = 0; k < count; ++k) {
                if (read.values[k].source == TracedValue::Source::NOT_READ) {
                    kept += (kept.empty() ? "" : ", ") + nameOf(r, k);
                }
            }
            warn(read.slashLine, "a '/' ended the read: " + kept + " not read (left at 0)",
                 "'/' is not a division here; write the value out (1/1047.35 as 9.548e-4)");
        } else if (!read.discarded.empty() && read.discarded[0] == '/') {
            warn(read.discardedLine,
                 "the text " + quoted(read.discarded) +
                     " after the last value is not read: '/' ends a read",
                 "'/' is not a division here; write the value out (1/1047.35 as 9.548e-4)");
        } else if (!read.discarded.empty()) {
            warn(read.discardedLine,
                 "the text " + quoted(read.discarded) + " after the last value is not read",
                 "remove it, or move the comment to a label line");
        }
        if (read.endLine > read.startLine) {
            warn(read.startLine,
                 "the read of " + nameOf(r, 0) + " .. " + nameOf(r, count - 1) +
                     " went on to line " + std::to_string(read.endLine),
                 "give all " + std::to_string(count) + " values on one line");
        }
    }
    // Notes after the deck are welcome; numbers there are planet lines or
    // settings the reads never reached.
    if (trace_.restLine != 0 && looksNumeric(trace_.rest)) {
        warn(trace_.restLine,
             "the deck goes on with numbers after its last value (" + quoted(trace_.rest) +
                 "), which are not read",
             "check the planet count and the order of the lines");
    }
}

void Report::checkPlanetCount(std::size_t npRead, std::size_t labelAfterPlanets)
{
    if (labelAfterPlanets >= trace_.labels.size()) return;
    const textio::TracedLabel& label = trace_.labels[labelAfterPlanets];
    if (!looksNumeric(label.text)) return;
    warn(label.line,
         "the line " + quoted(label.text) +
             " is read as a label, but holds numbers: the planet count np = " +
             valueText(trace_.reads.at(npRead).values.at(0)) + " (line " +
             std::to_string(lineOf(npRead, 0)) + ") does not match the planet lines that follow",
         "set np to the number of planet lines");
}

void addTermsSection(Report& report, std::span<const secular::RateTermUse> terms)
{
    if (terms.empty()) return;
    std::vector<std::string> lines{
        "Extra rate terms in force, added to every body's averaged rates:"};
    for (const std::string& t : secular::describeTerms(terms)) {
        lines.push_back("  " + t);
    }
    report.addSection(lines);
}

void Report::addSection(const std::vector<std::string>& lines)
{
    sections_.insert(sections_.end(), lines.begin(), lines.end());
}

void Report::putListing() const
{
    put(deckName_ + " as " + program_ + " reads it (name, value, unit, deck line):");
    const textio::TracedStop& stop = trace_.stop;
    for (std::size_t r = 0; r < trace_.reads.size(); ++r) {
        const TracedRead& read = trace_.reads[r];
        std::size_t count = read.values.size();
        // A read that stopped shows the values it read before the stop.
        if (stop.line != 0 && !stop.inLabel && r + 1 == trace_.reads.size()) count = stop.item;
        for (std::size_t k = 0; k < count; ++k) {
            const TracedValue& v = read.values[k];
            std::string line = "  " + padded(nameOf(r, k), 14) + " " + padded(valueText(v), 24) +
                               " " + padded(names_.at(r).units.at(k), 4);
            switch (v.source) {
                case TracedValue::Source::SCANNED:
                    line += "  line " + std::to_string(v.line) + "  " + quoted(v.text);
                    break;
                case TracedValue::Source::REPEATED:
                    line +=
                        "  line " + std::to_string(v.line) + "  " + quoted(v.text) + " repeated";
                    break;
                case TracedValue::Source::NULL_ITEM:
                    line += "  line " + std::to_string(v.line) + "  null item, stays 0";
                    break;
                case TracedValue::Source::NOT_READ:
                    line +=
                        "  not read ('/' on line " + std::to_string(read.slashLine) + "), stays 0";
                    break;
            }
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            put(line);
        }
    }
    for (const std::string& line : sections_)
        put(line);
}

void Report::putWarnings()
{
    // In deck order; warnings about one line keep the order they were found in.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const Warning& a, const Warning& b) { return a.line < b.line; });
    for (const Warning& w : warnings_)
        put(w.text);
}

std::string Report::warningCount() const
{
    if (warnings_.empty()) return "no warnings";
    return std::to_string(warnings_.size()) + (warnings_.size() == 1 ? " warning" : " warnings");
}

void Report::finish()
{
    putListing();
    putWarnings();
    if (warnings_.empty()) {
        put(program_ + " --check: no warnings");
    } else {
        put(program_ + " --check: " + warningCount());
    }
    std::fflush(stdout);
    std::exit(warnings_.empty() ? 0 : EXIT_DECK_WARNINGS);
}

void Report::finishRefused(const textio::Refusal& refusal)
{
    putListing();
    putWarnings();
    put(program_ + " --check: the deck is refused, as a run refuses it (" + warningCount() + ")");
    std::fflush(stdout);
    textio::refuseDeck(program_.c_str(), refusal);
}

void Report::finishStopped(std::size_t npRead, std::size_t labelAfterPlanets)
{
    putListing();
    putWarnings();
    for (const std::string& line : stopLines(npRead, labelAfterPlanets))
        put(line);
    put(program_ + " --check: reading stopped at line " + std::to_string(trace_.stop.line) +
        ", where a run fails (" + warningCount() + ")");
    std::fflush(stdout);
    std::exit(EXIT_DECK_UNREADABLE);
}

namespace {

std::string ordinal(std::size_t n)
{
    static const char* const WORDS[] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    return n < 6 ? WORDS[n] : std::to_string(n + 1) + "th";
}

// "a, e, i" of a read's names.
std::string nameList(const ReadNames& n)
{
    std::string s;
    for (const std::string& name : n.names)
        s += (s.empty() ? "" : ", ") + name;
    return s;
}

// The values of a read, as a reader of the deck calls them: "np",
// "dt and nsteps", "planet 2 (a, e, i, lnod, lper, m)".
std::string readTitle(const ReadNames& n)
{
    if (!n.subject.empty()) return n.subject + " (" + nameList(n) + ")";
    if (n.names.size() == 2) return n.names[0] + " and " + n.names[1];
    return nameList(n);
}

// Numbers on a line: its words that read whole as numbers, up to the first
// that does not.
std::size_t numbersOn(const std::string& text)
{
    std::size_t count = 0, at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t,", at);
        if (at == std::string::npos) return count;
        const std::size_t end = text.find_first_of(" \t,", at);
        const std::string word = text.substr(at, end == std::string::npos ? end : end - at);
        if (!looksNumeric(word)) return count;
        ++count;
        if (end == std::string::npos) return count;
        at = end;
    }
}

}  // namespace

std::vector<std::string> Report::stopLines(std::size_t npRead, std::size_t labelAfterPlanets) const
{
    const textio::TracedStop& stop = trace_.stop;
    const std::string at = "line " + std::to_string(stop.line);
    std::vector<std::string> out;
    // Where, and what a run says there.
    out.push_back("error: " + at + ": reading stopped " +
                  (stop.atEnd ? std::string("at the end of the deck")
                              : "at " + quoted(trimmedText(stop.text))) +
                  "; a run fails there with \"" + stop.failure + "\"");

    // What was due there.
    const std::size_t readCount = trace_.reads.size();
    const bool haveRead = !stop.inLabel && readCount > 0;
    const std::size_t r = haveRead ? readCount - 1 : readCount;  // the read due (or next)
    const bool named = r < names_.size();
    std::string expected;
    if (stop.inLabel) {
        expected = "a label line";
        if (named) expected += ", the one before " + readTitle(names_[r]);
    } else if (named) {
        const ReadNames& n = names_[r];
        if (n.names.size() == 1) {
            expected = n.names[0];
        } else {
            expected = nameOf(r, stop.item) + ", the " + ordinal(stop.item) + " of the " +
                       std::to_string(n.names.size()) + " values " + readTitle(n);
            if (stop.item > 0) {
                expected += " begun on line " + std::to_string(lineOf(r, 0));
            }
        }
    } else {
        expected = "a value";
    }
    out.push_back("error: " + at + ": expected " + expected);

    // Why, most likely: the first mistake explains the rest, since lines are
    // taken by position alone.
    const bool npKnown = npRead < readCount && !(haveRead && r == npRead);
    const std::string np = npKnown ? valueText(trace_.reads[npRead].values.at(0)) : "";
    const std::string npAt = npKnown ? " (line " + std::to_string(lineOf(npRead, 0)) + ")" : "";
    std::string cause;
    // A number the reader cannot take, whatever the layout.
    const std::string item = haveRead && stop.item < trace_.reads[r].values.size()
                                 ? quoted(trimmedText(trace_.reads[r].values[stop.item].text))
                                 : std::string("the value");
    if (haveRead && stop.failure.rfind("invalid integer", 0) == 0) {
        cause = item + " is read into the integer " + (named ? nameOf(r, stop.item) : "") +
                ", which takes plain digits only: no decimal point, no exponent letter, and at "
                "most 2147483647 in magnitude; write it as plain digits";
    } else if (haveRead && stop.failure.rfind("exponent field", 0) == 0) {
        cause = item +
                " ends in an exponent letter (d, e) or sign with no digits after it: a "
                "unit or a word glued to a number (30deg); separate it by a blank";
    } else if (haveRead && stop.failure.rfind("bad repetition count", 0) == 0) {
        cause = item +
                " has a '*', read as N*value, a repeat count, after a count that is not a "
                "positive whole number; write the value out";
    }
    if (!cause.empty()) {
        // the number's own fault
    } else if (haveRead && stop.item > 0 && lineOf(r, 0) < stop.line) {
        const std::size_t n = trace_.reads[r].values.size();
        cause = "line " + std::to_string(lineOf(r, 0)) + " holds only " +
                std::to_string(stop.item) + " of the " + std::to_string(n) + " values " +
                (named ? readTitle(names_[r]) : "") + ", so the read went on to " + at +
                ": give all " + std::to_string(n) + " on line " + std::to_string(lineOf(r, 0)) +
                " (one is missing there)";
    }
    for (std::size_t l = 0; cause.empty() && l < trace_.labels.size(); ++l) {
        const textio::TracedLabel& label = trace_.labels[l];
        if (!looksNumeric(label.text)) continue;
        const std::string where = "line " + std::to_string(label.line);
        if (l == labelAfterPlanets && npKnown && numbersOn(label.text) == 6) {
            cause = where +
                    ", where the label after the planet lines is due, holds six numbers "
                    "like a planet line: the planet count np = " +
                    np + npAt + " is lower than the number of planet lines; set np to it";
        } else {
            cause = where +
                    ", where a label line is due, holds numbers and was taken as the "
                    "label: a label line is missing there (deleted, or never written), "
                    "so every later line is read one place early";
        }
    }
    const std::size_t firstPlanet = npRead + 1;
    if (cause.empty() && haveRead && stop.item == 0 && npKnown && r >= firstPlanet && named &&
        names_[r].subject.rfind("planet ", 0) == 0) {
        const std::size_t found = r - firstPlanet;
        cause = "the planet count np = " + np + npAt + " asks for more planet lines than the " +
                std::to_string(found) + " before " + at +
                ": a planet line is missing, or np is too high; set np to the number of planet "
                "lines";
    }
    if (cause.empty() && stop.atEnd) {
        cause =
            "the deck ends before every value is read: a line is missing (a label or a value "
            "line deleted)" +
            (npKnown ? ", or the planet count np = " + np + npAt +
                           " is higher than the number of planet lines"
                     : std::string());
    }
    if (cause.empty()) {
        cause = at +
                " holds text where numbers are due: a value line may be missing before it, "
                "or the line has characters that do not make a number";
    }
    out.push_back("error: likely cause: " + cause);
    return out;
}

}  // namespace deckcheck
