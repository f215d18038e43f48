#include "textio/args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textio/process.h"

// The build passes both from the project version and `git describe` at
// configure time; a build outside a checkout still names itself.
#ifndef SECDRIFT_VERSION
#define SECDRIFT_VERSION "unknown"
#endif
#ifndef SECDRIFT_COMMIT
#define SECDRIFT_COMMIT "unknown"
#endif

namespace textio {

namespace {

// The usage is the program's whole interface in a dozen lines: what it reads,
// what it appends to, that it asks nothing, and where the full layout lives.
void printHelp(const char* program, const char* deckName, const char* outputName) {
  std::printf(
      "Usage: %s [--help | --version]\r\n"
      "\r\n"
      "Reads the deck \"%s\" from the current directory, appends its records\r\n"
      "to \"%s\" there (created when absent, never truncated) and ends.\r\n"
      "It takes no other argument and asks nothing; the deck is the whole input.\r\n"
      "\r\n"
      "  --help     show this text and exit\r\n"
      "  --version  show the version and the commit it was built from, and exit\r\n"
      "\r\n"
      "Deck layout, record columns, messages and exit statuses: `man %s`\r\n"
      "or README.md in the secdrift sources. Plots: `secplot %s`.\r\n",
      program, deckName, outputName, program, outputName);
}

}  // namespace

void handleCommandLine(int argc, char** argv, const char* program, const char* deckName,
                       const char* outputName) {
  if (argc <= 1) return;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--help") != 0 && std::strcmp(argv[k], "--version") != 0) {
      std::fprintf(stderr, "%s: unknown argument '%s'; try '%s --help'\r\n", program, argv[k],
                   program);
      std::fflush(stderr);
      std::exit(EXIT_USAGE);
    }
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    printHelp(program, deckName, outputName);
  } else {
    std::printf("%s (secdrift) %s %s\r\n", program, SECDRIFT_VERSION, SECDRIFT_COMMIT);
  }
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace textio
