// The fixed-column record sink and the refusal of a resume it cannot serve.
#include "textio/record_sink.h"

#include <string>

#include <sys/stat.h>

#include "textio/process.h"
#include "textio/resume.h"

namespace textio {

void FixedColumnSink::put(const char* text, std::size_t len)
{
    // A resumed run meets the lines already on file instead of writing
    // them again; a line the kill tore is completed.
    const std::size_t have = ledger_.take(text, len);
    if (have == len + 2) return;
    writeLine(FILE_UNIT, text, len, have);
    ledger_.count(text, len);
}

void FixedColumnSink::putLine(void* sink, const char* text, std::size_t len)
{
    static_cast<FixedColumnSink*>(sink)->put(text, len);
}

void FixedColumnSink::commit(const Layout& layout, const RecordValue* values, std::size_t count)
{
    // writeRecord's steps, the line going through the ledger: the record
    // and its line end leave in one write, so it is wholly on file or not
    // at all.
    beginWrite(FILE_UNIT, WriteKind::RECORD, layout.text);
    char line[RECORD_CAPACITY];
    const std::size_t len = formatRecord(layout, values, count, line, sizeof line);
    put(line, len);
    endRecordWrite();
    counted();
}

void FixedColumnSink::commitFreeLine(const FreeItem* items, std::size_t count)
{
    beginWrite(FILE_UNIT, WriteKind::FREE_FORM, nullptr);
    composeFreeLines(items, count, putLine, this);
}

bool FixedColumnSink::resumable() const
{
    struct stat st {};
    return ::stat(name_, &st) != 0 || S_ISREG(st.st_mode);
}

std::string FixedColumnSink::describe() const
{
    std::string what = std::string("the output file \"") + name_ + "\"";
    struct stat st {};
    if (::stat(name_, &st) == 0 && !S_ISREG(st.st_mode)) {
        what += S_ISFIFO(st.st_mode)   ? ", a named pipe"
                : S_ISDIR(st.st_mode)  ? ", a folder"
                : S_ISSOCK(st.st_mode) ? ", a socket"
                                       : ", a device";
    }
    return what;
}

void ArraySink::commit(const Layout&, const RecordValue* values, std::size_t count)
{
    if (row_ >= rows_) return;
    int nr = 0;
    int ni = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (values[k].isInteger) {
            if (ni < intsPerRow_) ints_[row_ * intsPerRow_ + ni] = values[k].integer;
            ++ni;
        } else {
            if (nr < realsPerRow_) reals_[row_ * realsPerRow_ + nr] = values[k].real;
            ++nr;
        }
    }
    ++row_;
    counted();
}

void requireResumable(const char* program, const RecordSink& sink)
{
    if (sink.resumable()) return;
    refuseResume(program, std::string("the records go to ") + sink.describe() +
                              ", which cannot be continued from a checkpoint; nothing was "
                              "written");
}

}  // namespace textio
