// The command line of the programs. They take their whole input from the
// deck, so the only arguments are the two every tool answers: --help and
// --version. Anything else is a usage error rather than being ignored, so a
// user who types `driftbody mydeck.ent` learns at once that the deck name is
// fixed instead of watching the program read a different file.
#pragma once

namespace textio {

// With no argument it returns and nothing changes.
//   --help     a short usage on standard output (the deck it reads, the file
//              it appends to, where the manual is), exit status 0;
//   --version  "<program> (secdrift) <version> <commit>", exit status 0;
//   anything else: "<program>: unknown argument '<arg>'; try '<program> --help'"
//              on standard error, exit status EXIT_USAGE (2).
// Every argument is checked before any is acted on, so an unknown one is
// reported even after --help; among known ones the first decides.
// Lines end in CR LF like everything the programs write.
void handleCommandLine(int argc, char** argv, const char* program, const char* deckName,
                       const char* outputName);

}  // namespace textio
