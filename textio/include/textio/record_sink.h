// Where a run's records go. The evolution loops hand each record to a
// RecordSink and are not told how it is kept: the programs' sink writes it
// as a fixed-column line of the output unit (FixedColumnSink); a library's
// sink keeps it in memory. The sink counts the records it has committed,
// and says whether a run writing into it can be continued from a
// checkpoint: only a sink whose committed records are on file, where a
// resumed run finds them again, can be.
//
// The sink lives in textio rather than the core because its one
// resumable implementation is the output unit of this library, whose
// ledger (textio/continuation.h) a checkpoint holds; the core knows
// nothing of files and keeps handing records to observers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "textio/record.h"

namespace textio {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Keeps one record: `count` values laid out as `layout` says.
    virtual void commit(const Layout& layout, const RecordValue* values, std::size_t count) = 0;
    // Whether a run into this sink can be resumed from a checkpoint.
    virtual bool resumable() const = 0;
    // What the sink is, for a refusal's message ("the output file ...").
    virtual const char* describe() const = 0;
    // Records committed so far by this sink.
    std::uint64_t committed() const { return committed_; }

    template <class... T>
    requires(sizeof...(T) > 0 && (std::is_convertible_v<T, RecordValue> &&
                                  ...)) void commit(const Layout& layout, T... values)
    {
        const RecordValue list[] = {RecordValue(values)...};
        commit(layout, list, sizeof...(T));
    }

protected:
    void counted() { ++committed_; }

private:
    std::uint64_t committed_ = 0;
};

// The programs' sink: each record one fixed-column line of the output unit
// (FILE_UNIT), written by writeRecord, so that the output ledger and its
// digest take it exactly as before and a resumed run meets it on file.
class FixedColumnSink final : public RecordSink {
public:
    void commit(const Layout& layout, const RecordValue* values, std::size_t count) override;
    bool resumable() const override { return true; }
    const char* describe() const override { return "the output file"; }
    using RecordSink::commit;
};

// A library's sink: each record one row of two caller-owned arrays, its
// real fields in order into `reals` (realsPerRow a row) and its integer
// fields in order into `ints` (intsPerRow a row), at most `rows` rows;
// records past them are dropped. Held in memory only: not resumable.
class ArraySink final : public RecordSink {
public:
    ArraySink(double* reals, int realsPerRow, std::int32_t* ints, int intsPerRow, std::int64_t rows)
        : reals_(reals),
          ints_(ints),
          realsPerRow_(realsPerRow),
          intsPerRow_(intsPerRow),
          rows_(rows)
    {}
    void commit(const Layout& layout, const RecordValue* values, std::size_t count) override;
    bool resumable() const override { return false; }
    const char* describe() const override { return "arrays in memory"; }
    using RecordSink::commit;
    std::int64_t rows() const { return row_; }

private:
    double* reals_;
    std::int32_t* ints_;
    int realsPerRow_;
    int intsPerRow_;
    std::int64_t rows_;
    std::int64_t row_ = 0;
};

// --resume with a sink that cannot be continued: ends the run with
//   "<program>: cannot resume: the records go to <describe()>, which
//    cannot be continued from a checkpoint; nothing was written"
// and status EXIT_REFUSED (refuseResume), before anything is written, so
// that no record is lost silently. Returns when the sink is resumable.
void requireResumable(const char* program, const RecordSink& sink);

}  // namespace textio
