// Each body is one pointgrad point (apps/pointgrad/point.h) under the same
// planets, evaluated whole on one thread of the call's own, vectorised on
// that thread (or with the core's plain reference, for comparison): the
// reference's bits, which pointgrad's shared pool gives too.
#include "point_rates.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "point.h"
#include "secular/core.h"

namespace secdrift_py {
namespace {

pointgrad::PointInput pointInput(const double* body, const double* planets, int n, double Mcentral,
                                 const PointTerms& terms)
{
    pointgrad::PointInput in;
    in.terms = terms;
    in.Mcentral = Mcentral;
    in.a = body[0];
    in.e = body[1];
    in.i = body[2];
    in.lnod = body[3];
    in.lper = body[4];
    in.planetCount = n;
    for (int k = 0; k < n && k < pointgrad::MAX_POINT_PLANETS; ++k) {
        const double* p = planets + static_cast<std::size_t>(k) * PLANET_COLUMNS;
        in.planets[k] = {p[0], p[1], p[2], p[3], p[4], p[5]};
    }
    return in;
}

// A value no deck can hold, in the form of pointgrad's refusals.
std::string notFinite(const std::string& what, double v)
{
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", v);
    return what + " is " + number + "; pointgrad reads finite numbers only";
}

// The working tables of one thread (the core keeps about 2 MB more of that
// thread's own while it runs).
struct Scratch {
    pointgrad::Workspace point;
};

void computeOne(Scratch& w, const double* body, const double* planets, int n, double Mcentral,
                bool reference, const secular::AveragingMethod& averaging, double* out,
                std::string* meets, const PointTerms& terms)
{
    secular::Execution how = pointgrad::onCallingThread();
    how.reference = reference;
    pointgrad::Refusal met;
    const pointgrad::PointRecord r = pointgrad::evaluatePointAs(
        averaging, pointInput(body, planets, n, Mcentral, terms), &w.point, how, met);
    if (met.refused() && meets != nullptr) *meets = met.text();
    const double values[POINT_COLUMNS] = {r.a,    r.e,       r.i,       r.lnod,  r.lper, r.dedt,
                                          r.didt, r.dlnoddt, r.dlperdt, r.dMrdt, r.Rsec, r.ratio};
    for (int c = 0; c < POINT_COLUMNS; ++c)
        out[c] = values[c];
}

}  // namespace

std::string pointRefusal(const double* bodies, std::size_t k, const double* planets, int n,
                         double Mcentral, bool indexed, const PointTerms& terms)
{
    // First what no deck can hold (NaN, infinities), in the order pointgrad
    // reads a deck: central mass, body, number of planets, planets. Then
    // pointgrad's own checks of each body's deck, bodies in row order.
    static const char* const BODY[] = {"a", "e", "i", "lnod", "lper"};
    static const char* const PLANET[] = {"a", "e", "i", "lnod", "lper", "m"};
    auto row = [&](std::size_t b) { return indexed ? "bodies[" + std::to_string(b) + "]: " : ""; };
    if (!std::isfinite(Mcentral)) return notFinite("central mass", Mcentral);
    for (std::size_t b = 0; b < k; ++b) {
        for (int c = 0; c < BODY_COLUMNS; ++c) {
            const double v = bodies[b * BODY_COLUMNS + c];
            if (!std::isfinite(v))
                return row(b) + notFinite(std::string(BODY[c]) + " of the small body", v);
        }
    }
    if (n > pointgrad::MAX_POINT_PLANETS) {
        pointgrad::PointInput many;
        many.planetCount = n;
        return pointgrad::refusalOf(many).text();
    }
    for (int p = 0; p < n; ++p) {
        for (int c = 0; c < PLANET_COLUMNS; ++c) {
            const double v = planets[static_cast<std::size_t>(p) * PLANET_COLUMNS + c];
            if (!std::isfinite(v)) {
                return notFinite(std::string(PLANET[c]) + " of planet " + std::to_string(p + 1), v);
            }
        }
    }
    // Each body's deck as pointgrad checks it, in its order; a refusal that a
    // plain circular body under the same planets meets too (the planets', the
    // central mass's) is everybody's and names no row.
    const double plain[BODY_COLUMNS] = {1.0, 0.0, 0.0, 0.0, 0.0};
    const std::string common =
        pointgrad::refusalOf(pointInput(plain, planets, n, Mcentral, terms)).text();
    for (std::size_t b = 0; b < k; ++b) {
        const std::string why =
            pointgrad::refusalOf(pointInput(bodies + b * BODY_COLUMNS, planets, n, Mcentral, terms))
                .text();
        if (!why.empty()) return why == common ? why : row(b) + why;
    }
    return {};
}

std::vector<std::string> eachRefusal(const double* bodies, std::size_t k, const double* planets,
                                     int n, double Mcentral, const PointTerms& terms)
{
    std::vector<std::string> why(k);
    for (std::size_t b = 0; b < k; ++b)
        why[b] =
            pointgrad::refusalOf(pointInput(bodies + b * BODY_COLUMNS, planets, n, Mcentral, terms))
                .text();
    return why;
}

void pointRates(const double* bodies, std::size_t k, const double* planets, int n, double Mcentral,
                int threads, bool reference, double* out, const std::atomic<bool>* stop,
                const char* skip, const secular::AveragingMethod& averaging, std::string* meets,
                const PointTerms& terms)
{
    const std::size_t wanted = static_cast<std::size_t>(threads < 1 ? 1 : threads);
    const std::size_t count = wanted < k ? wanted : k;
    // Every thread's tables are made here, before any thread starts: a
    // shortage of memory then surfaces as std::bad_alloc to the caller (with
    // fewer threads if at least one table was made), never inside a thread.
    std::vector<std::unique_ptr<Scratch>> scratch;
    scratch.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        try {
            scratch.push_back(std::make_unique<Scratch>());
        } catch (const std::bad_alloc&) {
            if (scratch.empty()) throw;
            break;
        }
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;  // the first thread's to fail sets it, before `failed`
    std::mutex failureLock;
    auto work = [&](Scratch* w) {
        // Nothing may leave a thread by an exception (that would end the
        // process): the first failure stops every thread and is rethrown below.
        try {
            for (std::size_t b = next.fetch_add(1); b < k; b = next.fetch_add(1)) {
                if (failed.load(std::memory_order_relaxed)) return;
                if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
                if (skip != nullptr && skip[b] != 0) continue;
                computeOne(*w, bodies + b * BODY_COLUMNS, planets, n, Mcentral, reference,
                           averaging, out + b * POINT_COLUMNS,
                           meets != nullptr ? meets + b : nullptr, terms);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(scratch.size());
    for (std::size_t t = 1; t < scratch.size(); ++t) {
        try {
            pool.emplace_back(work, scratch[t].get());
        } catch (const std::system_error&) {
            break;  // fewer threads: the bodies left are shared by those running
        }
    }
    if (!scratch.empty()) work(scratch[0].get());
    for (std::thread& t : pool) {
        t.join();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace secdrift_py
