// The fixed-column record sink and the refusal of a resume it cannot serve.
#include "textio/record_sink.h"

#include <string>

#include "textio/process.h"
#include "textio/resume.h"

namespace textio {

void FixedColumnSink::commit(const Layout& layout, const RecordValue* values, std::size_t count)
{
    writeRecord(FILE_UNIT, layout, values, count);
    counted();
}

void ArraySink::commit(const Layout&, const RecordValue* values, std::size_t count)
{
    if (row_ >= rows_) return;
    double* real = reals_ + row_ * realsPerRow_;
    std::int32_t* integer = ints_ + row_ * intsPerRow_;
    int nr = 0;
    int ni = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (values[k].isInteger) {
            if (ni < intsPerRow_) integer[ni] = values[k].integer;
            ++ni;
        } else {
            if (nr < realsPerRow_) real[nr] = values[k].real;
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
