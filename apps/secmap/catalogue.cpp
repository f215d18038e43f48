// The catalogue: a CSV file with a header line naming its columns. The five
// elements are read as numbers, from the columns of their names or those a
// column map gives (with omega in place of varpi, varpi = Omega + omega is
// formed); every other column is carried to the output as written (quotes
// and all), in the catalogue's order. And what every catalogue reader
// shares: bounded lines, numbers, varpi.
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue.h"

namespace secmap {

namespace {

// The output's own columns: a carried column of one of these names would
// give the output two columns of that name.
constexpr const char* OUTPUT_COLUMNS[] = {"a_AU",
                                          "e",
                                          "i_deg",
                                          "lnod_deg",
                                          "lper_deg",
                                          "dedt_per_yr",
                                          "didt_deg_per_yr",
                                          "dlnoddt_deg_per_yr",
                                          "dlperdt_deg_per_yr",
                                          "dMrdt_rad_per_day",
                                          "Rsec_AU2_per_day2",
                                          "ratio"};

std::string unquoted(const std::string& name)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

// Splits a line at the commas outside double quotes; fields keep their text.
std::vector<std::string> splitFields(const std::string& line, bool& unbalanced)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    unbalanced = quoted;
    return fields;
}

}  // namespace

LineReader::LineReader(const std::string& file) : file_(file)
{
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw CatalogueUnopened{"cannot open the catalogue " + file};
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw CatalogueUnopened{"the catalogue " + file +
                                " is not a regular file (a device, a pipe or a folder)"};
    }
}

LineReader::~LineReader()
{
    ::close(fd_);
}

bool LineReader::next(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (pos_ == len_ && !fill()) {  // a last line without its line end
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > MAX_CATALOGUE_LINE) tooLong();
            if (any) ++number_;
            return any;
        }
        any = true;
        const char* start = buffer_ + pos_;
        const void* lf = std::memchr(start, '\n', len_ - pos_);
        const std::size_t take =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - start)
                          : len_ - pos_;
        line.append(start, take);
        pos_ += take;
        // One byte of slack for the CR of a CR LF line end.
        if (line.size() > MAX_CATALOGUE_LINE + 1) tooLong();
        if (lf != nullptr) {
            ++pos_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > MAX_CATALOGUE_LINE) tooLong();
            ++number_;
            return true;
        }
    }
}

bool LineReader::fill()
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            throw MapError{file_, number_ + 1, "",
                           std::string("cannot read the catalogue: ") + std::strerror(errno)};
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return n > 0;
    }
}

void LineReader::tooLong() const
{
    throw MapError{file_, number_ + 1, "",
                   "the line is longer than " + std::to_string(MAX_CATALOGUE_LINE) +
                       " bytes (is this a catalogue?)"};
}

bool catalogueNumber(const std::string& text, double& v)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') {
        ++b;
        if (b != e && (*b == '-' || *b == '+')) return false;  // "+-0.0887"
    }
    if (b == e) return false;
    const std::from_chars_result r = std::from_chars(b, e, v);
    if (r.ptr != e) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone here; strtod in the C locale rounds the
        // same text to 0 (underflow) or infinity (overflow).
        static const locale_t C_LOCALE = ::newlocale(LC_ALL_MASK, "C", locale_t{});
        v = ::strtod_l(std::string(b, e).c_str(), nullptr, C_LOCALE);
    } else if (r.ec != std::errc()) {
        return false;
    }
    return std::isfinite(v);
}

double longitudeOfPerihelion(double lnod, double argp)
{
    double w = std::fmod(lnod + argp, 360.0);
    if (w < 0.0) w += 360.0;
    if (w >= 360.0) w -= 360.0;  // -1e-17 + 360 rounds to 360
    return w;
}

std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string carriedField(const std::string& text)
{
    if (text.find(',') == std::string::npos && text.find('"') == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text)
        q += c == '"' ? '\'' : c;
    return q + "\"";
}

void readCatalogue(const std::string& file, MapSpec& spec)
{
    readCatalogue(file, spec, CatalogueLayout{});
}

void readCatalogue(const std::string& file, MapSpec& spec, const CatalogueLayout& layout)
{
    if (layout.format == CatalogueFormat::MPCORB) return readMpcorb(file, spec);
    if (layout.format == CatalogueFormat::OEF) return readOef(file, spec);
    if (layout.format == CatalogueFormat::PROPER) return readProper(file, spec);
    LineReader in(file);
    const std::string* ELEMENTS = layout.column;  // the columns read, in element order
    static const char* const NAMES[5] = {"a", "e", "i", "lnod", "lper"};
    bool mapped = layout.argp;
    for (int j = 0; j < 5; ++j)
        mapped = mapped || layout.column[j] != NAMES[j];
    int column[5] = {-1, -1, -1, -1, -1};
    std::vector<int> carriedColumns;
    std::size_t width = 0;
    std::string line;
    int lineNo = 0;
    bool haveHeader = false;
    std::vector<std::string> carriedNames;
    while (in.next(line)) {
        ++lineNo;
        // A byte-order mark, as spreadsheets write one, is not part of a name.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (trimmed(line).empty()) continue;
        bool unbalanced = false;
        const std::vector<std::string> fields = splitFields(line, unbalanced);
        if (unbalanced) throw MapError{file, lineNo, "", "a quote is not closed on its line"};
        if (!haveHeader) {
            haveHeader = true;
            width = fields.size();
            for (std::size_t f = 0; f < fields.size(); ++f) {
                const std::string name = trimmed(fields[f]);
                bool element = false;
                for (int j = 0; j < 5; ++j) {
                    if (name == ELEMENTS[j]) {
                        if (column[j] >= 0)
                            throw MapError{file, lineNo, name, "the column is named twice"};
                        column[j] = static_cast<int>(f);
                        element = true;
                    }
                }
                if (!element) {
                    const std::string plain = unquoted(name);
                    for (const char* o : OUTPUT_COLUMNS) {
                        if (plain == o) {
                            throw MapError{file, lineNo, name,
                                           "the column has the name of an output column, which "
                                           "would then be there twice; rename it"};
                        }
                    }
                    for (const std::string& other : carriedNames) {
                        if (plain == other)
                            throw MapError{file, lineNo, name, "the column is named twice"};
                    }
                    carriedNames.push_back(plain);
                    carriedColumns.push_back(static_cast<int>(f));
                    spec.carried.push_back(fields[f]);
                }
            }
            for (int j = 0; j < 5; ++j) {
                if (column[j] >= 0) continue;
                if (!mapped) {
                    throw MapError{
                        file, lineNo, ELEMENTS[j],
                        "missing from the header (columns a, e, i, lnod, lper are needed)"};
                }
                throw MapError{file, lineNo, ELEMENTS[j],
                               std::string("missing from the header (the map's column for ") +
                                   (j == 4 && layout.argp ? "argp" : NAMES[j]) + ")"};
            }
            continue;
        }
        if (fields.size() != width) {
            throw MapError{file, lineNo, "",
                           std::to_string(fields.size()) + " fields where the header has " +
                               std::to_string(width)};
        }
        double v[5];
        for (int j = 0; j < 5; ++j) {
            const std::string text = trimmed(fields[column[j]]);
            if (!catalogueNumber(text, v[j])) {
                throw MapError{file, lineNo, ELEMENTS[j], "'" + text + "' is not a finite number"};
            }
        }
        // Given omega, the longitude of perihelion is formed: varpi = Omega + omega.
        if (layout.argp) v[4] = longitudeOfPerihelion(v[3], v[4]);
        spec.bodies.push_back({v[0], v[1], v[2], v[3], v[4]});
        std::string carried;
        for (std::size_t c = 0; c < carriedColumns.size(); ++c) {
            if (c > 0) carried += ',';
            carried += fields[carriedColumns[c]];
        }
        spec.carriedText.push_back(std::move(carried));
    }
    if (!haveHeader)
        throw MapError{file, 1, "", "the catalogue is empty (a header line is needed)"};
}

}  // namespace secmap
