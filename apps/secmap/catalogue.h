// Catalogues in the field's layouts: secmap's CSV (with a column map), the
// MPC's MPCORB fixed columns, AstDyS's one-line OEF files and the synthetic
// proper-element tables. What they
// share: lines of bounded length from a regular file, one number syntax, and
// the longitude of perihelion formed from the argument of perihelion.
#pragma once

#include <string>

#include "secmap.h"

namespace secmap {

enum class CatalogueFormat { CSV, MPCORB, OEF, PROPER };

// How a map file's [catalogue] table lays the catalogue out.
struct CatalogueLayout {
    CatalogueFormat format = CatalogueFormat::CSV;
    // CSV: the column each of a, e, i, lnod, lper is read from; with `argp`
    // the last is the argument of perihelion omega, and lper = lnod + omega.
    std::string column[5] = {"a", "e", "i", "lnod", "lper"};
    bool argp = false;
    std::string mapKey = "bodies";  // the map file's key, for messages
};

// Reads the catalogue `file` laid out as `layout`: fills spec.carried,
// spec.carriedText and spec.bodies. Throws MapError with the catalogue's
// line, or CatalogueUnopened.
void readCatalogue(const std::string& file, MapSpec& spec, const CatalogueLayout& layout);
void readMpcorb(const std::string& file, MapSpec& spec);
void readOef(const std::string& file, MapSpec& spec);
void readProper(const std::string& file, MapSpec& spec);

// The lines of a catalogue, each at most MAX_CATALOGUE_LINE bytes: a file of
// any size is read in fixed blocks, and a line without end (a device, a
// binary file) is refused at its limit instead of filling the memory.
class LineReader {
public:
    explicit LineReader(const std::string& file);  // throws CatalogueUnopened
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its LF (and a CR before it); false at the end.
    bool next(std::string& line);
    int lineNumber() const { return number_; }  // of the line next() returned last

private:
    bool fill();
    [[noreturn]] void tooLong() const;

    std::string file_;
    int fd_ = -1;
    char buffer_[64 * 1024];
    std::size_t pos_ = 0, len_ = 0;
    int number_ = 0;  // lines returned so far
};

// A catalogue number: decimal, at most one sign, an optional exponent; a
// magnitude below the smallest double reads as the correctly rounded
// conversion gives it (zero or subnormal), one beyond the largest is not
// finite. False for anything else.
bool catalogueNumber(const std::string& text, double& v);

// The longitude of perihelion varpi = Omega + omega (degrees; Murray &
// Dermott eq. 2.115), reduced to [0, 360). fmod is exact, so the reduction
// adds no rounding to that of the sum.
double longitudeOfPerihelion(double lnod, double argp);

// Text without blanks or tabs at either end.
std::string trimmed(const std::string& s);

// A carried field: as it stands, or in double quotes when it holds a comma
// (a double quote inside becomes a single one, since fields are split at
// commas outside double quotes).
std::string carriedField(const std::string& text);

}  // namespace secmap
