// pointgrad: header, deck, copies, sampling, averaging, partials, rates,
// record — in that fixed order. The header goes out and the file is closed
// before the deck is opened, so a run that fails on its deck still leaves it.
#include <vector>

#include "pointgrad.h"
#include "textio/args.h"
#include "textio/process.h"
#include "textio/record_sink.h"

int main(int argc, char** argv)
{
    // The deck is the whole input: --help and --version answer and leave,
    // --check reads the deck and reports it, --averaging chooses how the
    // disturbing function is averaged, any other argument is a usage error.
    // Without arguments the average is the sampled one.
    const textio::CommandLine line = textio::handleCommandLine(
        argc, argv,
        textio::ProgramInfo{pointgrad::PROGRAM, pointgrad::DECK_NAME, pointgrad::OUTPUT_NAME,
                            textio::OFFER_CHECK | textio::OFFER_AVERAGING | textio::OFFER_TERMS});
    textio::startUp();
    const secular::RunOptions options = secular::runOptionsFromEnvironment();
    secular::startWorkers(options.threads);  // the pair sums' thread pool, signals blocked in it
    secular::initConstants();

    // --check reads the deck the same way, but creates and writes nothing.
    if (line.check) {
        pointgrad::skipPointHeader();
        pointgrad::checkPointDeck(line.terms);
    }
    // The output file's lines go out through the run's record sink.
    textio::FixedColumnSink file(pointgrad::OUTPUT_NAME);
    pointgrad::writePointHeader(file);
    pointgrad::PointInput input = pointgrad::readPointDeck();
    input.terms = line.terms;
    const pointgrad::Refusal refusal = pointgrad::refusalOf(input);
    if (refusal.refused()) {
        textio::refuseDeck(pointgrad::PROGRAM, refusal);
    }
    // The tables are large (the samples alone are 320 KB): static storage.
    static pointgrad::Workspace work;
    pointgrad::Refusal meets;
    const pointgrad::PointRecord record = pointgrad::evaluatePointAs(
        *secular::averagingNamed(line.averaging), input, &work, options.execution(), meets);
    // Orbits that meet, where only the average finds them (the rings).
    if (meets.refused()) {
        textio::refuseDeck(pointgrad::PROGRAM, meets);
    }
    pointgrad::writePointRecord(file, record);
    textio::stopRun();
}
