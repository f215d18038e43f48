// The map's remaining points over the ranks and, within each, its threads.
// Ranks own fixed blocks, so who computes a point is known everywhere
// without asking, and rank 0 alone writes: the file is the same whatever
// the number of ranks.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "ranks.h"

namespace secmap {

namespace {

struct ThreadsStopped {};  // the computing threads ended early; their exception says why

// Rank 0's own records on their way from its threads to its writing loop.
class OwnRecords final : public PointSink {
public:
    explicit OwnRecords(std::size_t capacity) : capacity_(capacity) {}
    void put(std::size_t, const PointResult& r) override
    {
        std::unique_lock<std::mutex> lock(m_);
        room_.wait(lock, [&] { return queue_.size() < capacity_ || abandoned_; });
        if (abandoned_) throw std::runtime_error("abandoned");
        queue_.push_back(r);
        ready_.notify_one();
    }
    PointResult take()
    {
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [&] { return !queue_.empty() || abandoned_; });
        if (queue_.empty()) throw ThreadsStopped{};
        const PointResult r = queue_.front();
        queue_.pop_front();
        room_.notify_one();
        return r;
    }
    void abandon()
    {
        std::lock_guard<std::mutex> lock(m_);
        abandoned_ = true;
        room_.notify_all();
        ready_.notify_all();
    }

private:
    std::size_t capacity_;
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::deque<PointResult> queue_;
    bool abandoned_ = false;
};

// Another rank's records, sent to rank 0 a block at a time.
class SentRecords final : public PointSink {
public:
    SentRecords(Ranks& ranks, const PointList& points) : ranks_(ranks), points_(points) {}
    void put(std::size_t, const PointResult& r) override
    {
        block_.push_back(r);
        // A block is whole at its size, or at the list's end (a short last block).
        if (block_.size() == points_.block || sent_ + block_.size() == points_.count()) {
            ranks_.sendBlock(block_.data(), block_.size());
            sent_ += block_.size();
            block_.clear();
        }
    }

private:
    Ranks& ranks_;
    const PointList& points_;
    std::size_t sent_ = 0;
    std::vector<PointResult> block_;
};

}  // namespace

void runMap(const MapSpec& spec, Averaging averaging, std::size_t done, int threads, Ranks& ranks,
            PartFile* part, Progress* progress, RefusalReport* report)
{
    const std::size_t total = spec.size();
    const std::size_t K = static_cast<std::size_t>(ranks.size());
    const std::size_t me = static_cast<std::size_t>(ranks.rank());
    const std::size_t blocks = (total - done + MAP_BLOCK - 1) / MAP_BLOCK;
    auto blockFirst = [&](std::size_t b) { return done + b * MAP_BLOCK; };
    auto blockSize = [&](std::size_t b) { return std::min(MAP_BLOCK, total - blockFirst(b)); };

    PointList mine;
    mine.first = done;
    mine.end = total;
    mine.block = MAP_BLOCK;
    mine.stride = K;
    mine.offset = me;
    if (me != 0) {
        SentRecords sink(ranks, mine);
        computePoints(spec, averaging, mine, threads, sink);
        return;
    }

    OwnRecords own(2 * MAP_BLOCK * static_cast<std::size_t>(threads > 0 ? threads : 1));
    std::exception_ptr failure;
    // Rank 0's own points are computed while it writes and receives; when no
    // thread can be started for that, it computes each of its blocks in turn.
    std::thread producer;
    bool blockByBlock = false;
    try {
        producer = std::thread([&] {
            try {
                computePoints(spec, averaging, mine, threads, own);
            } catch (...) {
                failure = std::current_exception();
                own.abandon();
            }
        });
    } catch (const std::system_error&) {
        blockByBlock = true;
    }
    struct Block final : PointSink {
        std::vector<PointResult>* records;
        std::size_t at = 0;
        void put(std::size_t, const PointResult& r) override { (*records)[at++] = r; }
    };
    try {
        std::vector<PointResult> records(MAP_BLOCK);
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t first = blockFirst(b), count = blockSize(b);
            if (b % K == 0 && blockByBlock) {
                PointList points;
                points.first = first;
                points.end = first + count;
                points.block = count;
                Block block;
                block.records = &records;
                computePoints(spec, averaging, points, threads, block);
            } else if (b % K == 0) {
                for (std::size_t j = 0; j < count; ++j)
                    records[j] = own.take();
            } else {
                ranks.receiveBlock(static_cast<int>(b % K), records.data(), count);
            }
            std::string lines;
            for (std::size_t j = 0; j < count; ++j) {
                const std::size_t k = first + j;
                const bool noValues = records[j].withoutValues();
                lines +=
                    rowLine(spec, k, noValues ? printedElements(spec.input(k)) : records[j].record,
                            noValues, records[j].proper);
            }
            appendLines(*part, lines);
            // Named once their rows are in the file.
            for (std::size_t j = 0; j < count && report != nullptr; ++j) {
                if (records[j].withoutValues()) report->rowWithoutValues(first + j, records[j]);
            }
            if (progress != nullptr) progress->advance(first + count);
        }
    } catch (const ThreadsStopped&) {
        producer.join();
        std::rethrow_exception(failure);
    } catch (...) {
        own.abandon();
        if (producer.joinable()) producer.join();
        throw;
    }
    if (producer.joinable()) producer.join();
}

}  // namespace secmap
