// Where a run's records go. The evolution loops hand each record to a
// RecordSink and are not told how it is kept: the programs' sink writes it
// as a fixed-column line of the output unit (FixedColumnSink); a library's
// sink keeps it in memory (ArraySink). The sink counts the records it has
// committed, and says whether a run writing into it can be continued from
// a checkpoint: only a sink whose committed records are on file, where a
// resumed run finds them again, can be.
//
// The fixed-column sink owns the output file's resume ledger
// (textio/continuation.h): a line is counted, hashed and, in a resumed
// run, met against the line on file when this sink commits it, and never
// because some line passed through the unit's writer. So everything a
// checkpoint counts in the output file, the header lines as the records,
// is committed here.
//
// The sink lives in textio rather than the core because its one
// resumable implementation writes the output unit of this library; the
// core knows nothing of files and keeps handing records to observers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "textio/continuation.h"
#include "textio/freeform.h"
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
    virtual std::string describe() const = 0;
    // The ledger of the lines the sink has on file, which a checkpoint
    // counts and a resumed run continues; none for a sink held in memory.
    // A resumable sink has one.
    virtual OutputLedger* ledger() { return nullptr; }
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
// (FILE_UNIT, which the program connects to `outputName`), as writeRecord
// writes it, and the header as writeFreeLine does; each line counted in
// the sink's ledger when it is committed, and in a resumed run met against
// the one on file instead of written again.
class FixedColumnSink final : public RecordSink {
public:
    explicit FixedColumnSink(const char* outputName) : name_(outputName) {}
    void commit(const Layout& layout, const RecordValue* values, std::size_t count) override;
    using RecordSink::commit;
    // A free-form line (a header), as writeFreeLine would write it on
    // FILE_UNIT; not a record (committed() does not count it).
    void commitFreeLine(const FreeItem* items, std::size_t count);
    template <class... T>
    requires(sizeof...(T) > 0 &&
             (std::is_convertible_v<T, FreeItem> && ...)) void commitFreeLine(T... items)
    {
        const FreeItem list[] = {FreeItem(items)...};
        commitFreeLine(list, sizeof...(T));
    }
    // A run into it can be resumed unless its output is there and is no
    // regular file (a named pipe, a device, a folder): what went out to
    // such a file cannot be read back. A missing file is left to the
    // checkpoint's own checks, which name it.
    bool resumable() const override;
    // "the output file \"<name>\"", with what it is when it cannot be resumed.
    std::string describe() const override;
    OutputLedger* ledger() override { return &ledger_; }
    // The ledger, to read (the expected lines a resumed run has still to meet).
    const OutputLedger& onFile() const { return ledger_; }

private:
    // One line to the output file through the ledger.
    void put(const char* text, std::size_t len);
    static void putLine(void* sink, const char* text, std::size_t len);

    const char* name_;
    OutputLedger ledger_;
};

// A library's sink: each record one row of two caller-owned arrays, its
// real fields in order into `reals` (realsPerRow a row) and its integer
// fields in order into `ints` (intsPerRow a row), at most `rows` rows;
// records past them are dropped. A row's fields past its arrays' width are
// dropped too (intsPerRow 0: no integer kept, and `ints` may be null).
// Held in memory only: not resumable.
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
    std::string describe() const override { return "arrays in memory"; }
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
