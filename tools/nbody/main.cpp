// nbody: the project's N-body reference run. Reads a driftsys deck (planets'
// a, e, i, lnod, lper, m and the central mass), integrates the planets and
// any massless test particles with the democratic heliocentric Wisdom-Holman
// mapping, and writes the averaged heliocentric elements in the layouts of
// driftsys (evolucion.sal) and driftbody (driftbody.sal), so the frequency
// analysis reads them as it reads the secular programs' records.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "nbody.h"

using namespace nbody;

namespace {

const char* const USAGE =
    R"(usage: nbody --deck FILE --lambda L1,L2,... --span YEARS --out DIR [options]

Integrates the deck's planets (and test particles) with the Wisdom-Holman
mapping in democratic heliocentric coordinates and writes averaged
osculating elements (heliocentric unless --elements canonical):
  DIR/evolucion.sal     the planets' mean elements, driftsys's record layout
  DIR/driftbody-N.sal   test particle N's mean elements, driftbody's layout
  DIR/mean.txt          the same at full precision: t_yr object a k h q p
  DIR/run.txt           settings, initial osculating and mean elements, energy
                        error, timing

  --deck FILE         driftsys deck: np, planets (a e i lnod lper m), dt nsteps
                      (not used), central mass
  --lambda L,...      the planets' initial mean longitudes, degrees, deck order
  --particle a,e,i,lnod,lper,lambda
                      a massless test particle (AU, degrees); repeatable
  --start MODE        osculating: the elements given are heliocentric osculating
                      elements at t = 0 (default);
                      mean: the initial conditions are iterated until the mean
                      a, z = e exp(i varpi) and zeta = sin(i/2) exp(i Omega) at
                      t = 0 equal the elements given (mean longitudes stay
                      osculating)
  --elements KIND     heliocentric: the elements read and written are those of
                      the heliocentric position and velocity, mu = G (m0 + m)
                      (default); canonical: of the heliocentric position and
                      the barycentric velocity, mu = G m0, the democratic
                      heliocentric (Poincare) variables that the integrator
                      splits in (a test particle has mu = G m0 either way)
  --dt YEARS          step (default 0.5)
  --span YEARS        length of the run
  --interval YEARS    spacing of the averaged records (default 1000)
  --window YEARS      length of each record's averaging window (default 500)
  --filter KIND       boxcar (default) or hann weights inside the window
  --fit-window YEARS  half-width of the fit that measures the planets' mean
                      elements at t = 0 for --start mean (default 10000)
  --fit-window-particles YEARS
                      the same for the test particles (default 2000: their
                      proper terms turn as fast as once in 11,000 years)
  --tolerance X       --start mean stops when every a (relative) and every
                      component of z and zeta differ from the target by less
                      than X (default 1e-9)
)";

struct Options {
    std::string deck, out;
    std::vector<double> lambda;
    std::vector<Elements> particles;
    bool mean = false, canonical = false;
    double dt = 0.5, span = 0, interval = 1000, window = 500, fit = 10000, fitParticles = 2000;
    double tol = 1e-9;
    Filter filter = Filter::Boxcar;
};

std::vector<double> numbers(const std::string& text)
{
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = ' ';
    std::istringstream in(t);
    std::vector<double> out;
    double v;
    while (in >> v)
        out.push_back(v);
    if (!in.eof()) throw std::runtime_error("not a list of numbers: " + text);
    return out;
}

struct Deck {
    double m0 = 1;
    std::vector<Elements> planets;  // lambda unset
    std::vector<double> masses;
};

Deck readDeck(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open deck " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    auto at = [&](std::size_t i) -> const std::string& {
        if (i >= lines.size()) throw std::runtime_error("deck " + path + " ends early");
        return lines[i];
    };
    // Label, np, label, np planet lines, label, dt nsteps, label, central mass.
    const auto np = numbers(at(1));
    if (np.empty() || np[0] < 1) throw std::runtime_error("deck: no planets");
    const auto n = static_cast<std::size_t>(np[0]);
    Deck d;
    for (std::size_t p = 0; p < n; ++p) {
        const auto v = numbers(at(3 + p));
        if (v.size() < 6) throw std::runtime_error("deck: planet line needs a e i lnod lper m");
        Elements el;
        el.a = v[0];
        el.e = v[1];
        el.inc = v[2] * DEG;
        el.node = v[3] * DEG;
        el.peri = v[4] * DEG;
        d.planets.push_back(el);
        d.masses.push_back(v[5]);
    }
    const auto m0 = numbers(at(3 + n + 3));
    if (m0.empty()) throw std::runtime_error("deck: no central mass");
    d.m0 = m0[0];
    return d;
}

double parseNumber(const std::string& text)
{
    const auto v = numbers(text);
    if (v.size() != 1) throw std::runtime_error("not a number: " + text);
    return v[0];
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << USAGE;
            std::exit(0);
        }
        if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
        const std::string v = argv[++i];
        if (a == "--deck") {
            o.deck = v;
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--lambda") {
            o.lambda = numbers(v);
        } else if (a == "--particle") {
            const auto x = numbers(v);
            if (x.size() != 6) throw std::runtime_error("--particle needs a,e,i,lnod,lper,lambda");
            o.particles.push_back({x[0], x[1], x[2] * DEG, x[3] * DEG, x[4] * DEG, x[5] * DEG});
        } else if (a == "--start") {
            if (v != "mean" && v != "osculating")
                throw std::runtime_error("--start is mean or osculating");
            o.mean = v == "mean";
        } else if (a == "--elements") {
            if (v != "heliocentric" && v != "canonical")
                throw std::runtime_error("--elements is heliocentric or canonical");
            o.canonical = v == "canonical";
        } else if (a == "--dt") {
            o.dt = parseNumber(v);
        } else if (a == "--span") {
            o.span = parseNumber(v);
        } else if (a == "--interval") {
            o.interval = parseNumber(v);
        } else if (a == "--window") {
            o.window = parseNumber(v);
        } else if (a == "--fit-window") {
            o.fit = parseNumber(v);
        } else if (a == "--fit-window-particles") {
            o.fitParticles = parseNumber(v);
        } else if (a == "--tolerance") {
            o.tol = parseNumber(v);
        } else if (a == "--filter") {
            if (v != "boxcar" && v != "hann")
                throw std::runtime_error("--filter is boxcar or hann");
            o.filter = v == "hann" ? Filter::Hann : Filter::Boxcar;
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    }
    if (o.deck.empty() || o.out.empty() || !(o.span > 0))
        throw std::runtime_error("--deck, --out and --span are required");
    if (!(o.dt > 0) || !(o.interval > 0) || !(o.window > 0) || !(o.fit > 10 * o.dt) ||
        !(o.fitParticles > 10 * o.dt))
        throw std::runtime_error(
            "--dt, --interval and --window must be positive, the fit windows above 10 steps");
    return o;
}

// Which osculating elements the run reads and writes: heliocentric (position
// and velocity relative to the Sun, mu = G (m0 + m)) or canonical (heliocentric
// position, barycentric velocity, mu = G m0: the variables of the splitting).
bool canonicalElements = false;

double muOf(const System& sys, std::size_t i, bool particle)
{
    if (canonicalElements || particle) return sys.muParticle();
    return sys.muBody(i);
}

// Every object's secular variables at the current state.
void sample(const System& sys, std::vector<State>& hb, std::vector<State>& hp,
            std::vector<Secular>& out)
{
    if (canonicalElements)
        sys.canonical(hb, hp);
    else
        sys.heliocentric(hb, hp);
    out.resize(hb.size() + hp.size());
    for (std::size_t i = 0; i < hb.size(); ++i)
        out[i] = secularOfState(muOf(sys, i, false), hb[i]);
    for (std::size_t i = 0; i < hp.size(); ++i)
        out[hb.size() + i] = secularOfState(muOf(sys, i, true), hp[i]);
}

System build(const Deck& d, const std::vector<Elements>& planets,
             const std::vector<Elements>& particles)
{
    System sys(d.m0, d.masses);
    std::vector<State> b, p;
    for (std::size_t i = 0; i < planets.size(); ++i)
        b.push_back(stateFromElements(muOf(sys, i, false), planets[i]));
    for (const auto& el : particles)
        p.push_back(stateFromElements(sys.muParticle(), el));
    if (canonicalElements)
        sys.setCanonical(b, p);
    else
        sys.setHeliocentric(b, p);
    return sys;
}

// The mean secular variables at t = 0 of a run from the given osculating
// elements: integrate T years forwards and backwards and fit (secularAtZero).
std::vector<Secular> meanAtZero(const Deck& d, const std::vector<Elements>& planets,
                                const std::vector<Elements>& particles, double dt_yr, double T,
                                double Tparticles)
{
    std::vector<double> times;
    std::vector<std::vector<Secular>> samples;
    std::vector<State> hb, hp;
    std::vector<Secular> s;
    const long n = static_cast<long>(std::ceil(std::max(T, Tparticles) / dt_yr));
    for (int dir : {1, -1}) {
        System sys = build(d, planets, particles);
        if (dir == 1) {
            sample(sys, hb, hp, s);
            times.push_back(0);
            samples.push_back(s);
        }
        for (long j = 1; j <= n; ++j) {
            if (!sys.step(dir * dt_yr * DAYS_PER_YEAR))
                throw std::runtime_error("an orbit became unbound");
            sample(sys, hb, hp, s);
            times.push_back(dir * j * dt_yr);
            samples.push_back(s);
        }
    }
    // Each fit reads only the samples inside its own window.
    std::vector<Secular> out = secularAtZero(times, samples, T);
    const std::vector<Secular> fast = secularAtZero(times, samples, Tparticles);
    for (std::size_t i = planets.size(); i < out.size(); ++i)
        out[i] = fast[i];
    return out;
}

double degrees(double rad)
{
    double d = rad / DEG;
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

void writeElements(std::ostream& out, const char* tag, std::size_t i, const Elements& el)
{
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%s%zu a=%.15g e=%.15g i=%.15g lnod=%.15g lper=%.15g lambda=%.15g\n", tag, i + 1,
                  el.a, el.e, el.inc / DEG, degrees(el.node), degrees(el.peri), degrees(el.lambda));
    out << buf;
}

int run(const Options& o)
{
    canonicalElements = o.canonical;
    const Deck d = readDeck(o.deck);
    if (o.lambda.size() != d.planets.size())
        throw std::runtime_error("--lambda needs one mean longitude per planet");
    std::vector<Elements> planets = d.planets;
    for (std::size_t i = 0; i < planets.size(); ++i)
        planets[i].lambda = o.lambda[i] * DEG;
    std::vector<Elements> particles = o.particles;
    const std::size_t nb = planets.size(), nt = particles.size();

    std::ofstream log(o.out + "/run.txt");
    if (!log) throw std::runtime_error("cannot write in " + o.out);
    log << "# nbody: democratic heliocentric Wisdom-Holman\n";
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "deck=%s elements=%s start=%s dt_yr=%.17g span_yr=%.17g interval_yr=%.17g "
                  "window_yr=%.17g filter=%s\n",
                  o.deck.c_str(), o.canonical ? "canonical" : "heliocentric",
                  o.mean ? "mean" : "osculating", o.dt, o.span, o.interval, o.window,
                  o.filter == Filter::Hann ? "hann" : "boxcar");
    log << buf;
    const auto t0 = std::chrono::steady_clock::now();

    if (o.mean) {
        // Fixed-point iteration x <- x + (target - mean(x)) on a, k, h, q, p
        // of every object; the mean longitudes stay as given. The map from
        // osculating to mean variables is the identity plus short-period
        // offsets of order the masses, so the iteration contracts by that order.
        std::vector<Secular> target, x;
        for (const auto& el : planets)
            target.push_back(secularOf(el));
        for (const auto& el : particles)
            target.push_back(secularOf(el));
        x = target;
        for (int it = 1; it <= 30; ++it) {
            std::vector<Elements> pl = planets, pa = particles;
            for (std::size_t i = 0; i < nb + nt; ++i) {
                Elements el = elementsOf(x[i]);
                Elements& dst = i < nb ? pl[i] : pa[i - nb];
                el.lambda = dst.lambda;
                dst = el;
            }
            const auto m = meanAtZero(d, pl, pa, o.dt, o.fit, o.fitParticles);
            double worst = 0;
            for (std::size_t i = 0; i < nb + nt; ++i) {
                const double da = (target[i].a - m[i].a) / target[i].a;
                for (double off : {da, target[i].k - m[i].k, target[i].h - m[i].h,
                                   target[i].q - m[i].q, target[i].p - m[i].p})
                    worst = std::max(worst, std::fabs(off));
            }
            std::snprintf(buf, sizeof buf, "mean-start iteration %d: largest offset %.3e\n", it,
                          worst);
            log << buf;
            planets = pl;
            particles = pa;
            if (worst < o.tol) break;
            for (std::size_t i = 0; i < nb + nt; ++i) {
                x[i].a += target[i].a - m[i].a;
                x[i].k += target[i].k - m[i].k;
                x[i].h += target[i].h - m[i].h;
                x[i].q += target[i].q - m[i].q;
                x[i].p += target[i].p - m[i].p;
            }
        }
    }
    log << "# initial osculating elements (AU, degrees)\n";
    for (std::size_t i = 0; i < nb; ++i)
        writeElements(log, "planet ", i, planets[i]);
    for (std::size_t i = 0; i < nt; ++i)
        writeElements(log, "particle ", i, particles[i]);
    {
        // The mean elements at t = 0 of this start, measured as the mean
        // start measures them (lambda: the osculating value): the deck's for
        // --start mean, the N-body's own osculating-to-mean offsets otherwise.
        const auto m = meanAtZero(d, planets, particles, o.dt, o.fit, o.fitParticles);
        log << "# mean elements at t = 0 (AU, degrees; lambda osculating)\n";
        for (std::size_t i = 0; i < nb + nt; ++i) {
            Elements el = elementsOf(m[i]);
            el.lambda = i < nb ? planets[i].lambda : particles[i - nb].lambda;
            writeElements(log, i < nb ? "mean planet " : "mean particle ", i < nb ? i : i - nb, el);
        }
    }
    log.flush();

    System sys = build(d, planets, particles);
    const double E0 = sys.energy();
    Averager avg(nb + nt, o.interval, o.window, o.filter);
    std::vector<State> hb, hp;
    std::vector<Secular> s;

    std::ofstream evo(o.out + "/evolucion.sal", std::ios::binary);
    std::ofstream table(o.out + "/mean.txt");
    std::vector<std::ofstream> bodyFiles;
    for (std::size_t i = 0; i < nt; ++i) {
        bodyFiles.emplace_back(o.out + "/driftbody-" + std::to_string(i + 1) + ".sal",
                               std::ios::binary);
        bodyFiles.back() << " T,a,e,i,lnod,lper,de/dt,di/dt,dln/dt,dlp/dt,Rsec,enc,R/Rmax\r\n";
    }
    table << "# t_yr object a_AU k=e*cos(varpi) h=e*sin(varpi) q=sin(i/2)*cos(Omega) "
             "p=sin(i/2)*sin(Omega)\n";

    auto emit = [&](const std::vector<Averager::Output>& outs) {
        for (const auto& o2 : outs) {
            for (std::size_t i = 0; i < nb + nt; ++i) {
                const Secular& m = o2.mean[i];
                const Elements el = elementsOf(m);
                std::snprintf(buf, sizeof buf, "%.10g %s%zu %.17g %.17g %.17g %.17g %.17g\n",
                              o2.t_yr, i < nb ? "P" : "T", i < nb ? i + 1 : i - nb + 1, m.a, m.k,
                              m.h, m.q, m.p);
                table << buf;
                if (i < nb) {
                    // driftsys layout (E12.5,I3,F8.5,3F9.4,E18.10); lastRsec, the
                    // secular programs' disturbing function, has no value here: 0.
                    evo << fieldE(o2.t_yr, 12, 5) << fieldI(static_cast<int>(i + 1), 3)
                        << fieldF(el.e, 8, 5) << fieldF(el.inc / DEG, 9, 4)
                        << fieldF(degrees(el.node), 9, 4) << fieldF(degrees(el.peri), 9, 4)
                        << fieldE(0.0, 18, 10) << "\r\n";
                } else {
                    // driftbody layout (E15.6,5F9.4,4E15.6,1E18.9,I3,F8.3); the
                    // rates, Rsec, enc and R/Rmax are not computed here: zeros.
                    auto& f = bodyFiles[i - nb];
                    f << fieldE(o2.t_yr, 15, 6) << fieldF(el.a, 9, 4) << fieldF(el.e, 9, 4)
                      << fieldF(el.inc / DEG, 9, 4) << fieldF(degrees(el.node), 9, 4)
                      << fieldF(degrees(el.peri), 9, 4);
                    for (int r = 0; r < 4; ++r)
                        f << fieldE(0.0, 15, 6);
                    f << fieldE(0.0, 18, 9) << fieldI(0, 3) << fieldF(0.0, 8, 3) << "\r\n";
                }
            }
        }
    };

    const long nsteps = static_cast<long>(std::llround(o.span / o.dt));
    const double dtd = o.dt * DAYS_PER_YEAR;
    double worstE = 0;
    for (long j = 1; j <= nsteps; ++j) {
        if (!sys.step(dtd)) throw std::runtime_error("an orbit became unbound");
        sample(sys, hb, hp, s);
        avg.add(static_cast<double>(j) * o.dt, s);
        if (j % 1000 == 0) {
            worstE = std::max(worstE, std::fabs((sys.energy() - E0) / E0));
            emit(avg.take());
        }
    }
    emit(avg.take());
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::snprintf(buf, sizeof buf,
                  "steps=%ld largest_relative_energy_error=%.3e final_relative_energy_error=%.3e "
                  "wall_s=%.1f\n",
                  nsteps, worstE, (sys.energy() - E0) / E0, secs);
    log << buf;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "nbody: " << e.what() << "\n";
        return 2;
    }
}
