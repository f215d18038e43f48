// The processes one map is shared over: one alone, or the ranks of an MPI
// job. Only the calling (main) thread of a rank ever talks to the others.
#pragma once

#include <cstddef>
#include <memory>

#include <vector>

#include "secmap.h"

namespace secmap {

class Ranks {
public:
    virtual ~Ranks() = default;
    virtual int size() const = 0;
    virtual int rank() const = 0;
    // Whether every rank has `ok` (all ranks call it).
    virtual bool allOk(bool ok) = 0;
    // Rank 0's value, on every rank.
    virtual unsigned long long broadcast(unsigned long long value) = 0;
    // A block of records to rank 0 (returns once rank 0 has it), and its receipt there.
    virtual void sendBlock(const PointResult* results, std::size_t count) = 0;
    virtual void receiveBlock(int from, PointResult* results, std::size_t count) = 0;
    // Ends the whole job at once with this exit status.
    [[noreturn]] virtual void abort(int status) = 0;
    // Every rank's normal end.
    virtual void finish() = 0;
};

// An MPI job's ranks when this build has MPI and the process was started by
// an MPI launcher (mpirun, srun); otherwise one process alone.
std::unique_ptr<Ranks> startRanks(int& argc, char**& argv);
// Whether this build was made with MPI.
bool builtWithMpi();

// Points done..size-1 of the map over the ranks, in blocks of MAP_BLOCK
// points: block b of them goes to rank b % size, which computes its blocks
// in order over its threads and sends each to rank 0. Rank 0 writes every
// row, in map order, to `part` (nullptr on the other ranks), and hands each
// row it wrote without values to `report`, in order.
inline constexpr std::size_t MAP_BLOCK = 16;
struct RefusalReport {
    virtual ~RefusalReport() = default;
    // Point k's row went out without values: refused before evaluation
    // (r.refusedBefore()), or in it (r.refused()).
    virtual void rowWithoutValues(std::size_t k, const PointResult& r) = 0;
};
void runMap(const MapSpec& spec, Averaging averaging, std::size_t done, int threads, Ranks& ranks,
            PartFile* part, Progress* progress, RefusalReport* report);

}  // namespace secmap
