# Thread counts and the reference path against each other: every program on
# small decks with SECDRIFT_THREADS=1, 2 and 0 and with SECDRIFT_REFERENCE=1,
# files, console and status compared byte for byte. Labelled `threads`: the
# ThreadSanitizer configuration runs them.
add_executable(apps_threads_test threads_test.cpp)
target_link_libraries(apps_threads_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_threads_test PRIVATE
  POINTGRAD_BIN="$<TARGET_FILE:pointgrad>"
  DRIFTBODY_BIN="$<TARGET_FILE:driftbody>"
  DRIFTSYS_BIN="$<TARGET_FILE:driftsys>")
add_dependencies(apps_threads_test pointgrad driftbody driftsys)
gtest_discover_tests(apps_threads_test PROPERTIES LABELS threads)

# driftsys's whole step against its per-planet path, in the test process.
add_executable(apps_threads_step_test threads_step_test.cpp)
target_link_libraries(apps_threads_step_test PRIVATE driftsys_parts mutual_rates_oracle GTest::gtest_main)
# COST: the whole step on the reference path is long; started first.
gtest_discover_tests(apps_threads_step_test PROPERTIES LABELS threads COST 15)
