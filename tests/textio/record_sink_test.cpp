// The record sinks: the in-memory one keeps a record's fields as the
// fixed-column one writes them, and --resume into a sink that cannot be
// continued is refused with a message instead of losing records.
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "textio/process.h"
#include "textio/record_sink.h"

namespace {

TEST(RecordSink, ArraysKeepRealsAndIntegersInOrderAndDropPastTheirRows)
{
    static const textio::Layout layout = textio::parseLayout("(E15.6,I3,F8.3)");
    double reals[4] = {};
    std::int32_t ints[2] = {};
    textio::ArraySink sink(reals, 2, ints, 1, 2);
    sink.commit(layout, 1.5, std::int32_t{7}, -2.25);
    sink.commit(layout, 3.0, std::int32_t{-1}, 0.125);
    sink.commit(layout, 9.0, std::int32_t{9}, 9.0);  // a third row: there is none
    EXPECT_EQ(sink.rows(), 2);
    EXPECT_EQ(sink.committed(), 2u);
    const double wantReals[4] = {1.5, -2.25, 3.0, 0.125};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(reals[k], wantReals[k]) << k;
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], -1);
    EXPECT_FALSE(sink.resumable());
}

TEST(RecordSink, ResumeIntoASinkThatCannotBeContinuedIsRefused)
{
    double reals[1] = {};
    std::int32_t ints[1] = {};
    const textio::ArraySink arrays(reals, 1, ints, 1, 1);
    EXPECT_EXIT(textio::requireResumable("driftbody", arrays),
                ::testing::ExitedWithCode(textio::EXIT_REFUSED),
                "^driftbody: cannot resume: the records go to arrays in memory, which cannot be "
                "continued from a checkpoint; nothing was written\r\n$");
    // The output file can be continued: no refusal.
    const textio::FixedColumnSink file;
    EXPECT_TRUE(file.resumable());
    textio::requireResumable("driftbody", file);
}

}  // namespace
