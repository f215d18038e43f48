# secfreq on records of driftbody and driftsys made by the test, against
# the Laplace-Lagrange theory, and its refusals.
add_executable(apps_secfreq_test secfreq_test.cpp)
target_link_libraries(apps_secfreq_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_secfreq_test PRIVATE SECFREQ_BIN="$<TARGET_FILE:secfreq>"
  DRIFTBODY_BIN="$<TARGET_FILE:driftbody>" DRIFTSYS_BIN="$<TARGET_FILE:driftsys>")
add_dependencies(apps_secfreq_test secfreq driftbody driftsys)
gtest_discover_tests(apps_secfreq_test)
