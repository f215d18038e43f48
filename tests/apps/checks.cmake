# Deck checking and refusals, whole program: each folder of tests/checks
# holds the program, its arguments, the deck, and the exact console,
# standard error, ending and folder listing afterwards.
add_executable(apps_checks_test checks_test.cpp)
target_link_libraries(apps_checks_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_checks_test PRIVATE
  CHECKS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/../checks"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
  FUZZ_CORPUS_DIR="${PROJECT_SOURCE_DIR}/fuzz/corpus"
  GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/../golden"
  POINTGRAD_BIN="$<TARGET_FILE:pointgrad>"
  DRIFTBODY_BIN="$<TARGET_FILE:driftbody>"
  DRIFTSYS_BIN="$<TARGET_FILE:driftsys>")
add_dependencies(apps_checks_test pointgrad driftbody driftsys)
# COST: the corpus replay is one of the suite's longest tests; started first.
gtest_discover_tests(apps_checks_test PROPERTIES COST 20)
