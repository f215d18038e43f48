# driftbody --planets evolving as a whole program, against the N-body
# reference fixture and the planets' measured modes; the planets' track
# against integrations of its own knots.
add_executable(apps_evolving_planets_test evolving_planets_test.cpp)
target_link_libraries(apps_evolving_planets_test PRIVATE testsupport secular_core secdrift_flags
  GTest::gtest_main)
target_compile_definitions(apps_evolving_planets_test PRIVATE SECFREQ_BIN="$<TARGET_FILE:secfreq>"
  DRIFTBODY_BIN="$<TARGET_FILE:driftbody>" DRIFTSYS_BIN="$<TARGET_FILE:driftsys>"
  NBODY_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/nbody")
add_dependencies(apps_evolving_planets_test secfreq driftbody driftsys)
gtest_discover_tests(apps_evolving_planets_test)
