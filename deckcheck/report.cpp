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
    for (std::size_t r = 0; r < trace_.reads.size(); ++r) {
        const TracedRead& read = trace_.reads[r];
        const std::size_t count = read.values.size();
        for (std::size_t k = 0; k < count; ++k) {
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

void Report::addSection(const std::vector<std::string>& lines)
{
    sections_.insert(sections_.end(), lines.begin(), lines.end());
}

void Report::finish()
{
    put(deckName_ + " as " + program_ + " reads it (name, value, unit, deck line):");
    for (std::size_t r = 0; r < trace_.reads.size(); ++r) {
        const TracedRead& read = trace_.reads[r];
        for (std::size_t k = 0; k < read.values.size(); ++k) {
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
    // In deck order; warnings about one line keep the order they were found in.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const Warning& a, const Warning& b) { return a.line < b.line; });
    for (const Warning& w : warnings_)
        put(w.text);
    if (warnings_.empty()) {
        put(program_ + " --check: no warnings");
    } else {
        put(program_ + " --check: " + std::to_string(warnings_.size()) +
            (warnings_.size() == 1 ? " warning" : " warnings"));
    }
    std::fflush(stdout);
    std::exit(warnings_.empty() ? 0 : EXIT_DECK_WARNINGS);
}

}  // namespace deckcheck
