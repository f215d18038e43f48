// The registries of averaging methods, integrators and rate terms, and the
// seam that adds the extra terms to the averaged rates.
#include "secular/model.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace secular {

// The averaging methods' entries, each in its method's file.
extern const AveragingMethod SAMPLED_AVERAGING;  // sampled_method.cpp
extern const AveragingMethod RINGS_AVERAGING;    // rings_method.cpp

namespace {

// Every averaging method, the default first: one line each, the entry
// being defined in the method's own file.
constexpr std::array<const AveragingMethod*, 2> AVERAGINGS{&SAMPLED_AVERAGING, &RINGS_AVERAGING};

constexpr std::array<IntegratorEntry, 4> INTEGRATORS{{
    {"euler", IntegrationMethod::EULER, false},
    {"rk4", IntegrationMethod::RK4, false},
    {"adaptive", IntegrationMethod::ADAPTIVE, true},
    {"symplectic", IntegrationMethod::SYMPLECTIC, true, DEFAULT_SYMPLECTIC_TOLERANCE},
}};

}  // namespace

// The terms, each in a file of its own; entries are added here, one line each.
extern const RateTerm RELATIVITY_TERM;    // precession_terms.cpp
extern const RateTerm OBLATENESS_TERM;    // precession_terms.cpp
extern const RateTerm SECOND_ORDER_TERM;  // second_order_term.cpp

namespace {

const std::array<const RateTerm*, 3> TERMS{&RELATIVITY_TERM, &OBLATENESS_TERM, &SECOND_ORDER_TERM};

template <class Range, class Name>
std::string joined(const Range& range, Name name, const char* separator, const char* last)
{
    std::string out;
    const std::size_t n = std::size(range);
    std::size_t k = 0;
    for (const auto& entry : range) {
        if (k > 0) out += k + 1 == n ? last : separator;
        out += name(entry);
        ++k;
    }
    return out;
}

}  // namespace

void MutualRates::potentials(const State& x, int from, BodyEvaluation* out, const Execution& how)
{
    const std::size_t n = x.size() / STATE_PER_BODY;
    std::vector<BodyEvaluation> all(n);
    equinoctial(x, all.data(), how);
    for (std::size_t p = static_cast<std::size_t>(from - 1); p < n; ++p) {
        out[p].Rsec = all[p].Rsec;
        out[p].converged = all[p].converged;
    }
}

std::span<const AveragingMethod* const> averagingMethods()
{
    return AVERAGINGS;
}

const AveragingMethod* averagingNamed(std::string_view name)
{
    for (const AveragingMethod* m : AVERAGINGS) {
        if (name == m->name) return m;
    }
    return nullptr;
}

const AveragingMethod& defaultAveraging()
{
    return SAMPLED_AVERAGING;
}

std::string averagingNameList(const char* separator, const char* lastSeparator)
{
    return joined(
        AVERAGINGS, [](const AveragingMethod* m) { return m->name; }, separator, lastSeparator);
}

double toleranceInForce(const AveragingMethod& averaging, bool given, double tolerance, double span)
{
    return given ? tolerance : averaging.defaultTolerance(span);
}

double toleranceInForce(const IntegratorEntry& method, const AveragingMethod& averaging, bool given,
                        double tolerance, double span)
{
    if (!given && method.ownTolerance > 0.0) return method.ownTolerance;
    return toleranceInForce(averaging, given, tolerance, span);
}

std::span<const IntegratorEntry> integrators()
{
    return INTEGRATORS;
}

const IntegratorEntry* integratorNamed(std::string_view name)
{
    for (const IntegratorEntry& e : INTEGRATORS) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

std::string integratorNameList(const char* separator, const char* lastSeparator)
{
    return joined(
        INTEGRATORS, [](const IntegratorEntry& e) { return e.name; }, separator, lastSeparator);
}

std::string toleranceMethodList(const char* separator, const char* lastSeparator)
{
    std::vector<const char*> names;
    for (const IntegratorEntry& e : INTEGRATORS) {
        if (e.takesTolerance) names.push_back(e.name);
    }
    return joined(
        names, [](const char* n) { return n; }, separator, lastSeparator);
}

std::span<const RateTerm* const> rateTerms()
{
    return TERMS;
}

const RateTerm* rateTermNamed(std::string_view name)
{
    for (const RateTerm* t : TERMS) {
        if (name == t->name) return t;
    }
    return nullptr;
}

const TermOption* termOptionNamed(std::string_view name, const RateTerm** term)
{
    for (const RateTerm* t : TERMS) {
        for (int k = 0; k < t->optionCount; ++k) {
            if (name == t->options[k].name) {
                if (term != nullptr) *term = t;
                return &t->options[k];
            }
        }
    }
    return nullptr;
}

void TermChoice::set(const TermOption& option, const RateTerm& term, const double* values)
{
    Given g{&term, &option, {0.0, 0.0}};
    for (int k = 0; k < option.count && k < 2; ++k) {
        g.values[k] = option.degrees ? DEG * values[k] : values[k];
    }
    for (Given& old : given_) {
        if (old.option == &option) {
            old = g;
            return;
        }
    }
    given_.push_back(g);
}

std::vector<RateTermUse> TermChoice::uses() const
{
    std::vector<RateTermUse> out;
    for (const RateTerm* t : TERMS) {
        bool inForce = false;
        RateTermUse use;
        use.term = t;
        for (const Given& g : given_) {
            if (g.term != t) continue;
            inForce = true;
            for (int k = 0; k < g.option->count; ++k) {
                use.parameters[g.option->parameter + k] = g.values[k];
            }
        }
        if (inForce) {
            if (t->prepare != nullptr) t->prepare(use.parameters);
            out.push_back(use);
        }
    }
    return out;
}

std::vector<std::string> describeTerms(std::span<const RateTermUse> terms)
{
    std::vector<std::string> out;
    for (const RateTermUse& use : terms) {
        std::string line = use.term->name;
        for (int k = 0; k < use.term->parameterCount; ++k) {
            char value[40];
            std::snprintf(value, sizeof value, "%.17g", use.parameters[k]);
            line += (k == 0 ? ": " : ", ");
            line += use.term->parameterNames[k];
            line += " = ";
            line += value;
        }
        out.push_back(line);
    }
    return out;
}

std::string termsFingerprint(std::span<const RateTermUse> terms)
{
    if (terms.empty()) return {};
    // FNV-1a over each term's name and its parameters' bits: a run's terms
    // in 64 bits, for a checkpoint to hold beside its method.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ULL;
    };
    for (const RateTermUse& use : terms) {
        for (const char* c = use.term->name; *c != '\0'; ++c)
            mix(static_cast<unsigned char>(*c));
        mix(0);
        for (int k = 0; k < use.term->parameterCount; ++k) {
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(use.parameters[k]);
            for (int b = 0; b < 8; ++b)
                mix(static_cast<unsigned char>(bits >> (8 * b)));
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

bool termsAdmit(std::span<const RateTermUse> terms, const TermBody& body, TermRefusal& why)
{
    for (const RateTermUse& use : terms) {
        if (use.term->admits != nullptr && !use.term->admits(body, use.parameters, why)) {
            return false;
        }
    }
    return true;
}

void addRateTerms(std::span<const RateTermUse> terms, const TermBody& body, RateSet& rates)
{
    for (const RateTermUse& use : terms) {
        // -0.0 is the additive identity: x + (-0.0) is x for every x, -0.0
        // included, so what a term leaves untouched changes no bit.
        RateSet d{-0.0, -0.0, -0.0, -0.0, -0.0};
        use.term->classical(body, use.parameters, d);
        rates.dedt = rates.dedt + d.dedt;
        rates.didt = rates.didt + d.didt;
        rates.dlnoddt = rates.dlnoddt + d.dlnoddt;
        rates.dlperdt = rates.dlperdt + d.dlperdt;
        rates.dMrdt = rates.dMrdt + d.dMrdt;
    }
}

void addRateTerms(std::span<const RateTermUse> terms, const TermBody& body, EquinoctialRates& rates)
{
    for (const RateTermUse& use : terms) {
        EquinoctialRates d{-0.0, -0.0, -0.0, -0.0};
        use.term->equinoctial(body, use.parameters, d);
        rates.dkdt = rates.dkdt + d.dkdt;
        rates.dhdt = rates.dhdt + d.dhdt;
        rates.dpdt = rates.dpdt + d.dpdt;
        rates.dqdt = rates.dqdt + d.dqdt;
    }
}

TermBody termBody(const ElementSet& orbit, double centralMass, bool massive,
                  std::span<const ElementSet> others)
{
    TermBody b;
    b.orbit = orbit;
    b.state = toEquinoctial(orbit);
    b.mass = orbit.m;
    b.centralMass = centralMass;
    b.centralGm = GAUSS_K2 * centralMass;
    b.gm = massive ? GAUSS_K2 * (centralMass + orbit.m) : b.centralGm;
    b.others = others;
    return b;
}

TermBody termBody(const Equinoctial& state, double m, double centralMass, bool massive,
                  std::span<const ElementSet> others)
{
    TermBody b = termBody(toClassical(state, m), centralMass, massive, others);
    b.state = state;
    return b;
}

SecularModel makeModel(double centralMass)
{
    SecularModel model;
    model.mass = centralMass;
    model.gm = GAUSS_K2 * centralMass;
    model.averaging = &SAMPLED_AVERAGING;
    return model;
}

TermedRateModel::TermedRateModel(RateModel& averaged, std::span<const RateTermUse> terms,
                                 double centralMass, std::vector<double> a, std::vector<double> m,
                                 bool massive, std::vector<ElementSet> fixed)
    : averaged_(averaged),
      terms_(terms.begin(), terms.end()),
      centralMass_(centralMass),
      a_(std::move(a)),
      m_(std::move(m)),
      massive_(massive),
      fixed_(std::move(fixed))
{}

void TermedRateModel::rates(const State& x, State& dxdt)
{
    averaged_.rates(x, dxdt);
    if (terms_.empty()) return;
    const std::size_t n = a_.size();
    // Only what the terms read is formed: the classical elements cost
    // correctly rounded trigonometry, which terms of the central body alone
    // (relativity, oblateness) do without.
    bool orbitsUsed = false;
    bool othersUsed = false;
    for (const RateTermUse& use : terms_) {
        orbitsUsed = orbitsUsed || use.term->equinoctialUsesOrbit || use.term->usesOthers;
        othersUsed = othersUsed || use.term->usesOthers;
    }
    // Every body's orbit at x, for the terms that depend on the others.
    std::vector<ElementSet> orbits(orbitsUsed ? n : 0);
    for (std::size_t b = 0; b < orbits.size(); ++b) {
        const std::size_t o = STATE_PER_BODY * b;
        orbits[b] = toClassical(Equinoctial{a_[b], x[o], x[o + 1], x[o + 2], x[o + 3]}, m_[b]);
    }
    std::vector<ElementSet> others;
    others.reserve(n + fixed_.size());
    for (std::size_t b = 0; b < n; ++b) {
        const std::size_t o = STATE_PER_BODY * b;
        others.clear();
        if (othersUsed) {
            for (std::size_t q = 0; q < n; ++q) {
                if (q != b && massive_) others.push_back(orbits[q]);
            }
            others.insert(others.end(), fixed_.begin(), fixed_.end());
        }
        const Equinoctial state{a_[b], x[o], x[o + 1], x[o + 2], x[o + 3]};
        TermBody body;
        if (orbitsUsed) {
            // The same elements termBody(state, ...) forms, taken from above.
            body = termBody(orbits[b], centralMass_, massive_, others);
        } else {
            body.orbit.a = a_[b];
            body.orbit.m = m_[b];
            body.mass = m_[b];
            body.centralMass = centralMass_;
            body.centralGm = GAUSS_K2 * centralMass_;
            body.gm = massive_ ? GAUSS_K2 * (centralMass_ + m_[b]) : body.centralGm;
        }
        body.state = state;
        EquinoctialRates r{dxdt[o], dxdt[o + 1], dxdt[o + 2], dxdt[o + 3]};
        addRateTerms(terms_, body, r);
        dxdt[o] = r.dkdt;
        dxdt[o + 1] = r.dhdt;
        dxdt[o + 2] = r.dpdt;
        dxdt[o + 3] = r.dqdt;
    }
}

}  // namespace secular
