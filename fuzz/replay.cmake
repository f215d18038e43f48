# The corpus replay: every fuzz target built with a plain main that runs
# each file of its corpus once. Included by the test suite, so every
# configuration (plain, clang, sanitizers) replays the whole corpus.
set(SECDRIFT_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${SECDRIFT_FUZZ_DIR}/targets.cmake)
foreach(name ${SECDRIFT_FUZZ_TARGETS})
  secdrift_fuzz_executable(fuzz_replay_${name} ${name} replay.cpp)
  add_test(NAME fuzz.replay.${name}
           COMMAND fuzz_replay_${name} ${SECDRIFT_FUZZ_DIR}/corpus/${name})
  set_tests_properties(fuzz.replay.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
