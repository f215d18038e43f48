// Whole runs with every thread setting against the reference path: output
// files, standard output, standard error and exit status must be the same
// bytes whether the pair sums run on one thread, two, every core, or in the
// plain scalar reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child.h"
#include "planets.h"

namespace {

struct Deck {
    const char* name;     // test name
    const char* program;  // path of the built program
    const char* deckFile;
    std::string deck;
    const char* outputFile;
};

// Small decks, so that the reference stays quick; each has enough planets
// for the pair sums to be shared among threads, and one is small enough to
// stay on the calling thread.
const std::vector<Deck>& decks()
{
    static const std::vector<Deck> all = [] {
        std::vector<Deck> d;
#ifdef POINTGRAD_BIN
        // A Mars-crossing asteroid: the copies' close passes set Rmax.
        d.push_back({"pointgrad_crossing", POINTGRAD_BIN, "pointgrad.ent",
                     "Central mass\n1.0\nSmall body: a e i lnod lper\n"
                     "1.9 0.35 8.0 40.0 300.0\nNumber of planets\n3\n"
                     "Planets: a e i lnod lper m\n"
                     "1.5237 0.0934 1.85 49.56 336.04 3.227e-7\n" +
                         testsupport::JUPITER_ROUNDED_E4 + "\n" + testsupport::SATURN_ROUNDED_E4 +
                         "\n",
                     "pointgrad.sal"});
#endif
#ifdef DRIFTBODY_BIN
        // A test body crossing Jupiter's orbit: enc is set on most steps.
        d.push_back({"driftbody_crossing", DRIFTBODY_BIN, "driftbody.ent",
                     "Test body: a e i lnod lper\n5.0 0.15 1.5 100.0 14.0\n"
                     "Number of planets\n4\nPlanets: a e i lnod lper m\n" +
                         testsupport::JUPITER_ROUNDED + "\n" + testsupport::SATURN_ROUNDED + "\n" +
                         testsupport::URANUS_ROUNDED + "\n" + testsupport::NEPTUNE_ROUNDED +
                         "\n"
                         "dt nsteps\n5.0 6\nCentral mass\n1.0\n",
                     "driftbody.sal"});
        d.push_back({"driftbody_one_planet", DRIFTBODY_BIN, "driftbody.ent",
                     "Test body: a e i lnod lper\n2.7 0.1 10.0 80.0 150.0\n"
                     "Number of planets\n1\nPlanets: a e i lnod lper m\n" +
                         testsupport::JUPITER_ROUNDED +
                         "\n"
                         "dt nsteps\n100.0 3\nCentral mass\n1.0\n",
                     "driftbody.sal"});
#endif
#ifdef DRIFTSYS_BIN
        d.push_back({"driftsys_five", DRIFTSYS_BIN, "driftsys.ent",
                     "Number of planets\n5\nPlanets: a e i lnod lper m\n"
                     "1.5237 0.0934 1.85 49.56 336.04 3.227e-7\n" +
                         testsupport::JUPITER_ROUNDED_E4 + "\n" + testsupport::SATURN_ROUNDED_E4 +
                         "\n" + testsupport::URANUS_ROUNDED + "\n" + testsupport::NEPTUNE_ROUNDED +
                         "\n"
                         "dt nsteps\n1000.0 5\nCentral mass\n1.0\n",
                     "evolucion.sal"});
        d.push_back({"driftsys_none", DRIFTSYS_BIN, "driftsys.ent",
                     "Number of planets\n0\nPlanets: a e i lnod lper m\n"
                     "dt nsteps\n1000.0 3\nCentral mass\n1.0\n",
                     "evolucion.sal"});
        d.push_back({"driftsys_one", DRIFTSYS_BIN, "driftsys.ent",
                     "Number of planets\n1\nPlanets: a e i lnod lper m\n" +
                         testsupport::JUPITER_ROUNDED_E4 +
                         "\n"
                         "dt nsteps\n1000.0 3\nCentral mass\n1.0\n",
                     "evolucion.sal"});
        // The most a deck holds: every thread gets units of every planet.
        d.push_back({"driftsys_sixteen", DRIFTSYS_BIN, "driftsys.ent",
                     "Number of planets\n16\nPlanets: a e i lnod lper m\n"
                     "0.3871 0.2056 7.005 48.33 77.46 1.66e-07\n"
                     "0.7233 0.0068 3.395 76.68 131.6 2.448e-06\n"
                     "1.0000 0.0167 0.001 0.0 102.94 3.04e-06\n"
                     "1.5237 0.0934 1.85 49.56 336.04 3.227e-7\n"
                     "3.3 0.07 4.1 12.0 200.0 2e-07\n" +
                         testsupport::JUPITER_ROUNDED_E4 +
                         "\n"
                         "7.1 0.03 2.2 160.0 35.0 1e-05\n" +
                         testsupport::SATURN_ROUNDED_E4 +
                         "\n"
                         "13.4 0.05 1.1 230.0 300.0 3e-05\n" +
                         testsupport::URANUS_ROUNDED +
                         "\n"
                         "24.6 0.02 3.0 20.0 250.0 2e-05\n" +
                         testsupport::NEPTUNE_ROUNDED +
                         "\n"
                         "36.0 0.04 2.5 300.0 120.0 1.5e-05\n"
                         "42.0 0.06 1.4 80.0 10.0 1e-05\n"
                         "48.0 0.03 0.9 190.0 280.0 8e-06\n"
                         "55.0 0.05 2.0 250.0 60.0 6e-06\n"
                         "dt nsteps\n1000.0 3\nCentral mass\n1.0\n",
                     "evolucion.sal"});
        // Twins (every sample of one on the other's: d = 0), a massless and
        // a negative mass, e = 0 and i = 0, and an orbit a hair from
        // parabolic (e = 1 or more is refused).
        d.push_back({"driftsys_pathological", DRIFTSYS_BIN, "driftsys.ent",
                     "Number of planets\n6\nPlanets: a e i lnod lper m\n" +
                         testsupport::JUPITER_ROUNDED_E4 + "\n" + testsupport::JUPITER_ROUNDED_E4 +
                         "\n" + testsupport::SATURN_ROUNDED_ORBIT +
                         " 0.0\n"
                         "19.2184 0.0 0.0 74.01 170.96 -4.3660e-05\n"
                         "30.1104 0.9999999 1.77 131.78 44.97 5.1510e-05\n"
                         "2.7 0.1 10.0 80.0 150.0 1e-9\n"
                         "dt nsteps\n1000.0 3\nCentral mass\n1.0\n",
                     "evolucion.sal"});
        d.push_back({"driftsys_two", DRIFTSYS_BIN, "driftsys.ent",
                     "Number of planets\n2\nPlanets: a e i lnod lper m\n" +
                         testsupport::JUPITER_ROUNDED_E4 + "\n" + testsupport::SATURN_ROUNDED_E4 +
                         "\n"
                         "dt nsteps\n1000.0 4\nCentral mass\n1.0\n",
                     "evolucion.sal"});
#endif
        return d;
    }();
    return all;
}

struct ProgramRun {
    testsupport::ChildResult child;
    std::string output;
    std::vector<std::string> files;
};

ProgramRun runWith(const Deck& d, const std::vector<std::string>& env)
{
    const std::string dir = testsupport::makeTempDir("threads");
    testsupport::writeFile(dir + "/" + d.deckFile, d.deck);
    testsupport::ChildOptions options;
    options.env = env;
    ProgramRun r;
    r.child = testsupport::runChild(d.program, {}, dir, options);
    r.output = testsupport::readFile(dir + "/" + d.outputFile);
    r.files = testsupport::listDir(dir);
    testsupport::removeTree(dir);
    return r;
}

const char* const SETTINGS[] = {"SECDRIFT_THREADS=1", "SECDRIFT_THREADS=2", "SECDRIFT_THREADS=0"};

class ThreadSettings : public ::testing::TestWithParam<int> {};

TEST_P(ThreadSettings, EveryThreadCountWritesTheReferenceBytes)
{
    if (decks().empty()) {
        GTEST_SKIP() << "no program built";
    }
    const Deck& d = decks()[static_cast<std::size_t>(GetParam())];
    const ProgramRun want = runWith(d, {"SECDRIFT_REFERENCE=1"});
    ASSERT_EQ(want.child.exitStatus, 0) << want.child.err;
    // Something to compare: records, or at least the console's time lines
    // (a system of no planet writes none).
    ASSERT_FALSE(want.output.empty() && want.child.out.empty());
    for (const char* setting : SETTINGS) {
        SCOPED_TRACE(setting);
        const ProgramRun got = runWith(d, {setting});
        EXPECT_EQ(got.child.exitStatus, want.child.exitStatus);
        EXPECT_EQ(got.child.signal, want.child.signal);
        EXPECT_EQ(got.child.out, want.child.out);
        EXPECT_EQ(got.child.err, want.child.err);
        EXPECT_EQ(got.files, want.files);
        EXPECT_EQ(got.output, want.output);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, ThreadSettings,
    ::testing::Range(0, static_cast<int>(decks().size() > 0 ? decks().size() : 1)),
    [](const ::testing::TestParamInfo<int>& info) {
        return decks().empty() ? std::string("none")
                               : std::string(decks()[static_cast<std::size_t>(info.param)].name);
    });

}  // namespace
