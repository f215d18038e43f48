# driftsys: whole runs in a fresh folder compared byte for byte, and the
# program's own parts (normalisation, mutual rates, their physics) driven
# in the test process.
add_executable(apps_driftsys_test driftsys_test.cpp)
target_link_libraries(apps_driftsys_test PRIVATE driftsys_parts mutual_rates_oracle testsupport GTest::gtest_main)
target_compile_definitions(apps_driftsys_test PRIVATE DRIFTSYS_BIN="$<TARGET_FILE:driftsys>"
  DRIFTSYS_EXAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/driftsys")
add_dependencies(apps_driftsys_test driftsys)
gtest_discover_tests(apps_driftsys_test)

add_executable(apps_driftsys_rates_test driftsys_rates_test.cpp)
target_link_libraries(apps_driftsys_rates_test PRIVATE driftsys_parts mutual_rates_oracle testsupport GTest::gtest_main)
gtest_discover_tests(apps_driftsys_rates_test)

# The linear regime: the giants at 1e-3 of their e and i, their measured
# modes against Laplace-Lagrange theory.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
add_executable(apps_linear_modes_test linear_modes_test.cpp)
target_link_libraries(apps_linear_modes_test PRIVATE driftsys_parts testsupport Eigen3::Eigen
  GTest::gtest_main)
gtest_discover_tests(apps_linear_modes_test)
