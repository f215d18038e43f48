// The map file: TOML read with toml++, every key checked, every error with
// its line and key. Grid axes and the catalogue are turned into points here.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <toml++/toml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue.h"
#include "secmap.h"
#include "textio/process.h"

namespace secmap {

std::string MapError::message() const
{
    std::string m = file;
    if (line > 0) m += ":" + std::to_string(line);
    m += ": ";
    if (!key.empty()) m += "key '" + key + "': ";
    return m + what;
}

double gridValue(double from, double to, int steps, int k)
{
    if (steps <= 1 || k == 0) return from;
    if (k == steps - 1) return to;
    const double v = from + (to - from) * k / (steps - 1);
    // 1.8 + 0.8*1/80 is 1.8100000000000001: the grid the user wrote is 1.81.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return std::strtod(text, nullptr);
}

namespace {

constexpr std::size_t MAX_POINTS = 100000000;  // a hundred million rows: beyond that, a typo

// A map file is a few dozen lines; these bounds are far above any real one
// and far below what toml++ can take: it builds one nested table per part of
// a dotted key and one nested value per open bracket, recursively, and a
// file of tens of thousands of them overflows the stack.
constexpr std::size_t MAX_MAP_BYTES = 16 * 1024 * 1024;
constexpr int MAX_KEY_PARTS = 32;  // a.b.c has three
constexpr int MAX_NESTING = 32;    // arrays and inline tables, one inside the other

// The largest integer every smaller one of which a double holds exactly.
constexpr std::int64_t EXACT_INTEGER_LIMIT = std::int64_t{1} << 53;

// The map file's text, read whole (it must be short: MAX_MAP_BYTES).
std::string mapText(const std::string& mapFile)
{
    const int fd = ::open(mapFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw MapError{mapFile, 0, "",
                       std::string("cannot open the map file: ") + std::strerror(errno)};
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw MapError{mapFile, 0, "",
                           std::string("cannot read the map file: ") + std::strerror(err)};
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > MAX_MAP_BYTES) {
            ::close(fd);
            throw MapError{mapFile, 0, "",
                           "the map file is longer than 16 MiB (a map file is a few lines)"};
        }
    }
    ::close(fd);
    return text;
}

// Refuses, before toml++ sees it, a key of more than MAX_KEY_PARTS dotted
// parts and values nested more than MAX_NESTING deep. A light scan of TOML's
// lexical layers: strings (basic, literal, multi-line) and comments are
// skipped, keys are the text before '=' on a line, in a [table] header and
// in an inline table; everything else is toml++'s to judge.
void boundDepth(const std::string& file, const std::string& text)
{
    int line = 1;
    std::vector<char> open;  // '[' and '{' of the values being read
    bool inKey = true;       // at a key (a line's start, a header, after '{' or ',' in one)
    bool inHeader = false;   // inside [a.b] or [[a.b]]
    int parts = 1;           // parts of the key being read
    const std::size_t n = text.size();
    auto fail = [&](const std::string& what) { throw MapError{file, line, "", what}; };
    auto startKey = [&] {
        inKey = true;
        parts = 1;
    };
    for (std::size_t p = 0; p < n; ++p) {
        const char c = text[p];
        if (c == '\n') {
            ++line;
            if (open.empty()) {
                startKey();
                inHeader = false;
            }
            continue;
        }
        if (c == '#') {
            while (p + 1 < n && text[p + 1] != '\n')
                ++p;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A string: basic ("", escapes), literal (''), either tripled for
            // a multi-line one. Its lines still count.
            const bool triple = p + 2 < n && text[p + 1] == c && text[p + 2] == c;
            p += triple ? 3 : 1;
            for (; p < n; ++p) {
                if (text[p] == '\n') {
                    if (!triple) break;  // toml++ reports the unclosed string
                    ++line;
                } else if (c == '"' && text[p] == '\\') {
                    if (p + 1 < n && text[p + 1] == '\n') ++line;
                    ++p;
                } else if (text[p] == c &&
                           (!triple || (p + 2 < n && text[p + 1] == c && text[p + 2] == c))) {
                    if (triple) p += 2;
                    break;
                }
            }
            if (p < n && text[p] == '\n') --p;  // counted by the loop
            continue;
        }
        if (inKey) {
            if (c == '.') {
                if (++parts > MAX_KEY_PARTS) {
                    fail("a key of more than " + std::to_string(MAX_KEY_PARTS) +
                         " dotted parts (a map file needs two or three)");
                }
            } else if (c == '[' && !inHeader && open.empty() && parts == 1) {
                inHeader = true;  // [table] or [[array of tables]]
            } else if (c == ']' && inHeader) {
                inKey = false;
            } else if (c == '=') {
                inKey = false;
            } else if (c == '}' && !open.empty() && open.back() == '{') {
                open.pop_back();  // an empty inline table
                inKey = false;
            }
            continue;
        }
        if (c == '[' || c == '{') {
            open.push_back(c);
            if (static_cast<int>(open.size()) > MAX_NESTING) {
                fail("values nested more than " + std::to_string(MAX_NESTING) +
                     " deep (a map file needs three)");
            }
            if (c == '{') startKey();
        } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back() == '{') {
            startKey();
        }
    }
}

struct Reader {
    std::string file;

    [[noreturn]] void fail(const toml::node* at, const std::string& key,
                           const std::string& what) const
    {
        throw MapError{file, at != nullptr ? static_cast<int>(at->source().begin.line) : 1, key,
                       what};
    }

    // A finite number (TOML integer or float).
    double number(const toml::node& n, const std::string& key, const char* meaning) const
    {
        if (!n.is_number()) fail(&n, key, std::string("expected a number (") + meaning + ")");
        if (const toml::value<std::int64_t>* whole = n.as_integer()) {
            // toml++ converts only the integers a double holds exactly.
            const std::int64_t w = whole->get();
            if (w > EXACT_INTEGER_LIMIT || w < -EXACT_INTEGER_LIMIT) {
                fail(&n, key,
                     "the integer " + std::to_string(w) +
                         " is beyond 2^53, where a double no longer holds every integer; write "
                         "it with a decimal point or an exponent (" +
                         meaning + ")");
            }
            return static_cast<double>(w);
        }
        const double v = n.as_floating_point()->get();
        if (!std::isfinite(v)) fail(&n, key, std::string("must be finite (") + meaning + ")");
        return v;
    }

    // `unlisted`: a key also allowed, not named in the message (a table
    // added after the message's list was fixed).
    void onlyKeys(const toml::table& t, const std::string& prefix,
                  std::initializer_list<const char*> allowed, const char* unlisted = nullptr) const
    {
        for (auto&& [k, v] : t) {
            bool known = unlisted != nullptr && k.str() == unlisted;
            for (const char* a : allowed)
                known = known || k.str() == a;
            if (!known) {
                std::string list;
                for (const char* a : allowed)
                    list += std::string(list.empty() ? "" : ", ") + a;
                fail(&v, prefix + std::string(k.str()), "unknown key (expected " + list + ")");
            }
        }
    }

    const toml::node& required(const toml::table& t, const char* name, const std::string& key,
                               const char* meaning) const
    {
        const toml::node* n = t.get(name);
        if (n == nullptr) fail(&t, key, std::string("missing (") + meaning + ")");
        return *n;
    }
};

struct Axis {
    double from = 0.0, to = 0.0;
    int steps = 1;
};

Axis readAxis(const Reader& r, const toml::node& n, const std::string& key, const char* meaning)
{
    Axis ax;
    if (n.is_number()) {
        ax.from = ax.to = r.number(n, key, meaning);
        return ax;
    }
    const toml::table* t = n.as_table();
    if (t == nullptr)
        r.fail(
            &n, key,
            std::string("expected a number or { from = X, to = Y, steps = N } (") + meaning + ")");
    r.onlyKeys(*t, key + ".", {"from", "to", "steps"});
    ax.from =
        r.number(r.required(*t, "from", key + ".from", "first value"), key + ".from", meaning);
    ax.to = r.number(r.required(*t, "to", key + ".to", "last value"), key + ".to", meaning);
    const toml::node& s =
        r.required(*t, "steps", key + ".steps", "number of values, from and to included");
    if (!s.is_integer() || s.as_integer()->get() < 1 || s.as_integer()->get() > 100000000) {
        r.fail(&s, key + ".steps", "expected a whole number of values from 1 to 100000000");
    }
    ax.steps = static_cast<int>(s.as_integer()->get());
    if (ax.steps == 1 && ax.to != ax.from) r.fail(&s, key + ".steps", "one value needs from = to");
    return ax;
}

void readPlanets(const Reader& r, const toml::node& n, pointgrad::PointInput& base)
{
    const toml::array* list = n.as_array();
    if (list == nullptr) r.fail(&n, "planets", "expected a list of [a, e, i, lnod, lper, m]");
    if (list->size() > static_cast<std::size_t>(pointgrad::MAX_POINT_PLANETS)) {
        r.fail(&n, "planets",
               std::to_string(list->size()) + " planets; at most 14 fit the body table");
    }
    static const char* const MEANING[6] = {
        "a, AU", "e", "i, degrees", "lnod, degrees", "lper, degrees", "m, solar masses"};
    for (std::size_t k = 0; k < list->size(); ++k) {
        const toml::node& p = *list->get(k);
        const std::string key = "planets[" + std::to_string(k) + "]";
        const toml::array* six = p.as_array();
        if (six == nullptr || six->size() != 6) {
            r.fail(&p, key,
                   "expected six numbers [a, e, i, lnod, lper, m] (AU, degrees, solar masses)");
        }
        double v[6];
        for (int j = 0; j < 6; ++j)
            v[j] = r.number(*six->get(j), key + "[" + std::to_string(j) + "]", MEANING[j]);
        base.planets[k] = {v[0], v[1], v[2], v[3], v[4], v[5]};
        if (!secular::keplerEccentricityAdmissible(v[1])) {
            r.fail(&p, key,
                   textio::refusalReason("eccentricity", v[1], "Kepler's equation needs |e| < 1"));
        }
        if (!secular::keplerAngleAdmissible(secular::DEG * v[4])) {
            r.fail(&p, key,
                   textio::refusalReason("longitude of perihelion (degrees)", v[4],
                                         "at most 1e7 degrees in magnitude"));
        }
    }
    base.planetCount = static_cast<int>(list->size());
}

// The [terms] table: the extra rate terms, keyed as the programs' options
// are named (gr = true, j2 = J2, j4 = J4, radius = R, pole = [I, LNOD]).
std::vector<secular::RateTermUse> readTerms(const Reader& r, const toml::node& n)
{
    const toml::table* t = n.as_table();
    if (t == nullptr) r.fail(&n, "terms", "expected a table { gr = true, j2 = ..., radius = ... }");
    secular::TermChoice choice;
    for (const auto& [key, value] : *t) {
        const std::string name(key.str());
        const std::string where = "terms." + name;
        const secular::RateTerm* term = nullptr;
        const secular::TermOption* option = secular::termOptionNamed(name, &term);
        if (option == nullptr) {
            r.fail(&value, where, "not an extra rate term (gr, j2, j4, radius, pole)");
        }
        double v[2] = {0.0, 0.0};
        if (option->count == 0) {
            const std::optional<bool> on = value.value<bool>();
            if (!on) r.fail(&value, where, "expected true or false");
            if (!*on) continue;
        } else if (option->count == 1) {
            v[0] = r.number(value, where, option->help);
        } else {
            const toml::array* pair = value.as_array();
            if (pair == nullptr || pair->size() != 2) {
                r.fail(&value, where, std::string("expected [") + option->metavar + "], degrees");
            }
            for (int j = 0; j < 2; ++j)
                v[j] = r.number(*pair->get(j), where + "[" + std::to_string(j) + "]", "degrees");
        }
        choice.set(*option, *term, v);
    }
    return choice.uses();
}

// The [proper] table: the evolution each point is carried through and its
// frequency analysis. span and records are required; method (adaptive,
// rk4 or symplectic), tolerance, planets (evolving), averaging, terms and window are not.
constexpr std::int64_t MIN_PROPER_RECORDS =
    16;  // the frequency analysis needs a few periods' worth
constexpr std::int64_t MAX_PROPER_RECORDS = 1000000;  // 32 MB of signal per thread

ProperSettings readProper(const Reader& r, const toml::node& n)
{
    const toml::table* t = n.as_table();
    if (t == nullptr) {
        r.fail(&n, "proper", "expected a table { span = YEARS, records = N, ... }");
    }
    r.onlyKeys(
        *t, "proper.",
        {"span", "records", "method", "tolerance", "planets", "averaging", "terms", "window"});
    ProperSettings p;
    p.on = true;
    const toml::node& span = r.required(*t, "span", "proper.span", "years of evolution");
    p.span = r.number(span, "proper.span", "years of evolution");
    if (!(p.span > 0.0)) r.fail(&span, "proper.span", "must be positive (years of evolution)");
    auto whole = [&](const char* name, std::int64_t lo, std::int64_t hi, const char* meaning) {
        const std::string key = std::string("proper.") + name;
        const toml::node& v = r.required(*t, name, key, meaning);
        if (!v.is_integer() || v.as_integer()->get() < lo || v.as_integer()->get() > hi) {
            r.fail(&v, key,
                   "expected a whole number from " + std::to_string(lo) + " to " +
                       std::to_string(hi) + " (" + meaning + ")");
        }
        return v.as_integer()->get();
    };
    p.records = whole("records", MIN_PROPER_RECORDS, MAX_PROPER_RECORDS,
                      "records from t = 0 to span, equally spaced");
    auto word = [&](const char* name, std::initializer_list<const char*> allowed,
                    const char* meaning) -> std::string {
        const toml::node* v = t->get(name);
        if (v == nullptr) return "";
        const std::optional<std::string> text = v->value<std::string>();
        std::string list;
        for (const char* a : allowed) {
            if (text && *text == a) return *text;
            list += std::string(list.empty() ? "\"" : " or \"") + a + "\"";
        }
        r.fail(v, std::string("proper.") + name, "expected " + list + " (" + meaning + ")");
    };
    // "symplectic" too (secular/symplectic.h; the planets' track and each
    // body in the extended phase space of its time), which the message of
    // a word not known leaves to the manual.
    const toml::node* named = t->get("method");
    if (named != nullptr &&
        named->value<std::string>() == std::optional<std::string>("symplectic")) {
        p.method = secular::IntegrationMethod::SYMPLECTIC;
    } else {
        const std::string method =
            word("method", {"adaptive", "rk4"}, "the integrator of the planets and the bodies");
        if (method == "rk4") p.method = secular::IntegrationMethod::RK4;
    }
    word("planets", {"evolving"},
         "the planets evolve under their mutual secular rates, integrated once for every point");
    const std::string averaging =
        word("averaging", {"sampled", "rings"}, "the averaging of the whole map");
    if (!averaging.empty()) p.averaging = secular::averagingNamed(averaging);
    if (const toml::node* v = t->get("tolerance")) {
        p.tolerance = r.number(*v, "proper.tolerance", "adaptive's error goal");
        if (p.method == secular::IntegrationMethod::RK4) {
            r.fail(v, "proper.tolerance", "is adaptive's error goal; rk4 takes none");
        }
        if (!(p.tolerance >= secular::MIN_TOLERANCE && p.tolerance < 1.0)) {
            r.fail(v, "proper.tolerance",
                   "expected an error goal from 1e-15 (the steps' own rounding) to below 1");
        }
        p.toleranceGiven = true;
    }
    if (t->get("terms") != nullptr)
        p.analysis.terms = static_cast<int>(whole("terms", 1, 100, "terms per signal"));
    if (t->get("window") != nullptr)
        p.analysis.windowOrder =
            static_cast<int>(whole("window", 0, 8, "the order of the Hann window"));
    return p;
}

// The [bodies] table: the catalogue's file, its format and, for a CSV
// file, the columns the elements are read from.
CatalogueLayout readLayout(const Reader& r, const toml::table& t)
{
    r.onlyKeys(t, "bodies.", {"file", "format", "columns"});
    CatalogueLayout layout;
    layout.mapKey = "bodies.file";
    if (const toml::node* f = t.get("format")) {
        const std::optional<std::string> name = f->value<std::string>();
        if (name && *name == "csv") {
            layout.format = CatalogueFormat::CSV;
        } else if (name && *name == "mpcorb") {
            layout.format = CatalogueFormat::MPCORB;
        } else if (name && *name == "oef") {
            layout.format = CatalogueFormat::OEF;
        } else if (name && *name == "proper") {
            layout.format = CatalogueFormat::PROPER;
        } else {
            r.fail(f, "bodies.format",
                   "expected \"csv\" (the default), \"mpcorb\" (the MPC's MPCORB columns), "
                   "\"oef\" (AstDyS's one-line orbital element files) or \"proper\" "
                   "(synthetic proper-element tables)");
        }
    }
    const toml::node* c = t.get("columns");
    if (c == nullptr) return layout;
    const toml::table* columns = c->as_table();
    if (columns == nullptr) {
        r.fail(c, "bodies.columns",
               "expected a table of element = \"column\", as { lnod = \"om\", argp = \"w\" }");
    }
    if (layout.format != CatalogueFormat::CSV) {
        r.fail(c, "bodies.columns", "a column map is for a CSV catalogue only");
    }
    r.onlyKeys(*columns, "bodies.columns.", {"a", "e", "i", "lnod", "lper", "argp"});
    static const char* const ELEMENTS[6] = {"a", "e", "i", "lnod", "lper", "argp"};
    for (int j = 0; j < 6; ++j) {
        const toml::node* n = columns->get(ELEMENTS[j]);
        if (n == nullptr) continue;
        const std::string key = std::string("bodies.columns.") + ELEMENTS[j];
        if (!n->is_string() || n->value<std::string>()->empty()) {
            r.fail(n, key, "expected the name of a column of the catalogue's header");
        }
        layout.column[j < 5 ? j : 4] = *n->value<std::string>();
    }
    // omega in place of varpi: lper is then formed as lnod + argp.
    if (columns->get("argp") != nullptr) {
        if (columns->get("lper") != nullptr) {
            r.fail(columns->get("argp"), "bodies.columns.argp",
                   "give lper (the longitude of perihelion) or argp (the argument of "
                   "perihelion, from which lper = lnod + argp is formed), not both");
        }
        layout.argp = true;
    }
    for (int j = 0; j < 5; ++j) {
        for (int k = j + 1; k < 5; ++k) {
            if (layout.column[j] == layout.column[k]) {
                r.fail(c, "bodies.columns",
                       "two elements read from the one column '" + layout.column[j] + "'");
            }
        }
    }
    return layout;
}

}  // namespace

MapSpec readMap(const std::string& mapFile)
{
    Reader r{mapFile};
    const std::string text = mapText(mapFile);
    boundDepth(mapFile, text);
    toml::table doc;
    try {
        doc = toml::parse(text, mapFile);
    } catch (const toml::parse_error& e) {
        throw MapError{mapFile, static_cast<int>(e.source().begin.line), "",
                       std::string(e.description())};
    }
    r.onlyKeys(doc, "", {"central_mass", "planets", "body", "bodies", "terms"}, "proper");
    MapSpec spec;
    spec.mapFile = mapFile;
    pointgrad::PointInput& base = spec.base;
    base.Mcentral = r.number(r.required(doc, "central_mass", "central_mass", "solar masses"),
                             "central_mass", "solar masses");
    if (!(base.Mcentral > 0.0)) {
        r.fail(doc.get("central_mass"), "central_mass",
               "must be positive (solar masses): the rates divide by it");
    }
    readPlanets(r, r.required(doc, "planets", "planets", "a list of [a, e, i, lnod, lper, m]"),
                base);
    if (const toml::node* terms = doc.get("terms")) base.terms = readTerms(r, *terms);
    if (const toml::node* proper = doc.get("proper")) spec.proper = readProper(r, *proper);

    const toml::node* body = doc.get("body");
    const toml::node* bodies = doc.get("bodies");
    if (body != nullptr && bodies != nullptr) {
        r.fail(bodies, "bodies", "give either a [body] table or bodies = \"FILE.csv\", not both");
    }
    if (body == nullptr && bodies == nullptr) {
        r.fail(&doc, "body", "missing (a [body] table or bodies = \"FILE.csv\")");
    }
    if (bodies != nullptr) {
        CatalogueLayout layout;
        const toml::node* fileNode = bodies;
        if (const toml::table* t = bodies->as_table()) {
            layout = readLayout(r, *t);
            fileNode = t->get("file");
        } else if (!bodies->is_string()) {
            r.fail(bodies, "bodies",
                   "expected the catalogue's file name, a CSV file, or a table { file = "
                   "\"FILE\", format = ..., columns = { ... } }");
        }
        if (fileNode == nullptr || !fileNode->is_string() ||
            fileNode->value<std::string>()->empty()) {
            r.fail(fileNode != nullptr ? fileNode : bodies, layout.mapKey,
                   "expected the catalogue's file name, a CSV file");
        }
        std::string name = *fileNode->value<std::string>();
        // A relative name is taken from the map file's folder, so a map and its
        // catalogue move together.
        const std::size_t slash = mapFile.rfind('/');
        if (name[0] != '/' && slash != std::string::npos)
            name = mapFile.substr(0, slash + 1) + name;
        spec.catalogueFile = name;
        try {
            readCatalogue(name, spec, layout);
        } catch (const CatalogueUnopened& e) {
            r.fail(fileNode, layout.mapKey, e.what);
        }
        return spec;
    }
    const toml::table* t = body->as_table();
    if (t == nullptr) r.fail(body, "body", "expected a table of a, e, i, lnod, lper");
    r.onlyKeys(*t, "body.", {"a", "e", "i", "lnod", "lper"});
    static const char* const NAMES[5] = {"a", "e", "i", "lnod", "lper"};
    static const char* const MEANING[5] = {"AU", "eccentricity", "degrees", "degrees", "degrees"};
    Axis ax[5];
    std::size_t count = 1;
    for (int j = 0; j < 5; ++j) {
        const std::string key = std::string("body.") + NAMES[j];
        ax[j] = readAxis(r, r.required(*t, NAMES[j], key, MEANING[j]), key, MEANING[j]);
        count *= static_cast<std::size_t>(ax[j].steps);
        if (count > MAX_POINTS)
            r.fail(t->get(NAMES[j]), key, "the grid has more than a hundred million points");
    }
    // a slowest, lper fastest.
    MapSpec::Axis gridAxes[5];
    for (int j = 0; j < 5; ++j) {
        gridAxes[j].from = ax[j].from;
        gridAxes[j].to = ax[j].to;
        gridAxes[j].steps = ax[j].steps;
    }
    spec.setGrid(gridAxes);
    return spec;
}

}  // namespace secmap
