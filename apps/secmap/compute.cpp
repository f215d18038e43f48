// The points of one process shared over its threads. A thread takes the
// next point, evaluates it entirely in its own tables and leaves the record
// in a ring; the calling thread hands the records on in order. A point's
// arithmetic never depends on which thread ran it, so the bits do not
// depend on the thread count.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "secmap.h"

namespace secmap {

std::size_t PointList::count() const
{
    if (end <= first) return 0;
    const std::size_t blocks = (end - first + block - 1) / block;
    if (offset >= blocks) return 0;
    const std::size_t mine = (blocks - 1 - offset) / stride + 1;
    std::size_t n = mine * block;
    // The map's last block, when it is this list's, may be short.
    if (offset + (mine - 1) * stride == blocks - 1) n -= blocks * block - (end - first);
    return n;
}

const char* averagingName(Averaging a)
{
    return a->name;
}

PointResult computePoint(const MapSpec& spec, Averaging averaging, std::size_t k,
                         pointgrad::Workspace* tables)
{
    PointResult r;
    pointgrad::Refusal meets;
    r.record = pointgrad::evaluatePointAs(*averaging, spec.input(k), tables,
                                          pointgrad::onCallingThread(), meets);
    if (meets.refused()) {
        r.meets = meets.value;
    } else if (spec.proper.on) {
        computeProper(spec, k, r);
    }
    return r;
}

void computePoints(const MapSpec& spec, Averaging averaging, const PointList& points, int threads,
                   PointSink& sink)
{
    const std::size_t n = points.count();
    if (n == 0) return;
    if (threads < 1) threads = 1;
    // Threads run at most this far ahead of the hand-over, so the ring
    // stays small whatever the map's size.
    const std::size_t window = 8 * static_cast<std::size_t>(threads) + 8;
    enum class State : unsigned char {
        EMPTY,
        READY,
        LEFT,  // claimed by a thread that had no memory to compute it
    };
    struct Slot {
        PointResult record;
        State state = State::EMPTY;
    };
    std::vector<Slot> ring(window);
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::condition_variable readyCv, spaceCv;
    std::size_t handed = 0;  // guarded by m
    int working = 0;         // threads still taking points; guarded by m

    auto evaluate = [&](std::size_t j, pointgrad::Workspace* tables) {
        const std::size_t k = points.at(j);
        PointResult r;
        if (pointgrad::refusalOf(spec.input(k)).refused()) {
            r.meets = PointResult::REFUSED_BEFORE;
            return r;
        }
        return computePoint(spec, averaging, k, tables);
    };
    auto work = [&] {
        // A thread that cannot have its tables, or the evaluation's own
        // stores, when memory runs short (ulimit -v) takes no further point
        // and leaves the one in hand to the calling thread.
        std::unique_ptr<pointgrad::Workspace> tables;
        bool ok = true;
        try {
            // An averaging may need no tables (the rings).
            if (averaging->pointTables) tables = pointgrad::makeWorkspace();
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        while (ok) {
            const std::size_t j = next.fetch_add(1);
            if (j >= n) break;
            {
                std::unique_lock<std::mutex> lock(m);
                spaceCv.wait(lock, [&] { return j < handed + window; });
            }
            PointResult r;
            try {
                r = evaluate(j, tables.get());
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            {
                std::lock_guard<std::mutex> lock(m);
                ring[j % window].record = r;
                ring[j % window].state = ok ? State::READY : State::LEFT;
            }
            readyCv.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(m);
            --working;
        }
        readyCv.notify_all();
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        {
            std::lock_guard<std::mutex> lock(m);
            ++working;
        }
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the points go over those running.
            std::lock_guard<std::mutex> lock(m);
            --working;
            break;
        }
    }
    // The calling thread's tables, made should it have to compute.
    std::unique_ptr<pointgrad::Workspace> ownTables;
    try {
        for (std::size_t j = 0; j < n; ++j) {
            PointResult r;
            bool ready = false, unclaimed = false;
            {
                std::unique_lock<std::mutex> lock(m);
                Slot& slot = ring[j % window];
                readyCv.wait(lock, [&] { return slot.state != State::EMPTY || working == 0; });
                ready = slot.state == State::READY;
                unclaimed = slot.state == State::EMPTY;
                r = slot.record;
                slot.state = State::EMPTY;
                handed = j + 1;
            }
            spaceCv.notify_all();
            if (!ready) {
                // Left by its thread, or no thread is left to take it: every
                // point before it is handed on, so it is the next unclaimed
                // one, and the calling thread computes it.
                if (unclaimed) next.fetch_add(1);
                if (averaging->pointTables && ownTables == nullptr)
                    ownTables = pointgrad::makeWorkspace();
                r = evaluate(j, ownTables.get());
            }
            sink.put(points.at(j), r);
        }
    } catch (...) {
        // The sink failed (a write), or the calling thread had no memory
        // either: the threads finish the point in hand and stop.
        next.store(n);
        {
            std::lock_guard<std::mutex> lock(m);
            handed = n;
        }
        spaceCv.notify_all();
        for (std::thread& t : pool)
            t.join();
        throw;
    }
    for (std::thread& t : pool)
        t.join();
}

}  // namespace secmap
