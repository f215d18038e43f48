# The higher-order methods of driftbody and driftsys: physics against
# independent theory in the test process, and whole runs compared byte for
# byte with committed expected files, on every thread count and on the
# reference pair sums.
add_executable(apps_methods_physics_test methods_physics_test.cpp)
target_link_libraries(apps_methods_physics_test PRIVATE driftsys_parts testsupport GTest::gtest_main)
gtest_discover_tests(apps_methods_physics_test)

add_executable(apps_methods_test methods_test.cpp)
target_link_libraries(apps_methods_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_methods_test PRIVATE DRIFTBODY_BIN="$<TARGET_FILE:driftbody>"
  DRIFTSYS_BIN="$<TARGET_FILE:driftsys>" METHODS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/methods"
  DRIFTBODY_EXAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/driftbody")
add_dependencies(apps_methods_test driftbody driftsys)
gtest_discover_tests(apps_methods_test)

# The seam for extra rate terms, over every averaging and integrator.
add_executable(apps_rate_terms_test rate_terms_test.cpp)
target_link_libraries(apps_rate_terms_test PRIVATE driftbody_parts driftsys_parts GTest::gtest_main)
gtest_discover_tests(apps_rate_terms_test)

# The extra precession terms through the programs' command lines.
add_executable(apps_terms_test terms_test.cpp)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
target_link_libraries(apps_terms_test PRIVATE testsupport Eigen3::Eigen GTest::gtest_main)
target_compile_definitions(apps_terms_test PRIVATE POINTGRAD_BIN="$<TARGET_FILE:pointgrad>"
  SECMAP_BIN="$<TARGET_FILE:secmap>" SECFREQ_BIN="$<TARGET_FILE:secfreq>" DRIFTBODY_BIN="$<TARGET_FILE:driftbody>" DRIFTSYS_BIN="$<TARGET_FILE:driftsys>"
  EIGHT_PLANETS_DECK="${PROJECT_SOURCE_DIR}/examples/driftsys-eight/driftsys.ent")
add_dependencies(apps_terms_test pointgrad driftbody driftsys secmap secfreq)
gtest_discover_tests(apps_terms_test)

# The symplectic method, whole program: the Laplace-Lagrange modes, and the
# same bytes on any thread count.
add_executable(apps_symplectic_run_test symplectic_run_test.cpp)
target_link_libraries(apps_symplectic_run_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_symplectic_run_test PRIVATE DRIFTBODY_BIN="$<TARGET_FILE:driftbody>"
  DRIFTSYS_BIN="$<TARGET_FILE:driftsys>" DRIFTBODY_EXAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/driftbody")
add_dependencies(apps_symplectic_run_test driftbody driftsys)
gtest_discover_tests(apps_symplectic_run_test)

# The second order in the masses through the programs, against the N-body
# reference's committed modes.
add_executable(apps_second_order_test second_order_test.cpp)
target_link_libraries(apps_second_order_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_second_order_test PRIVATE POINTGRAD_BIN="$<TARGET_FILE:pointgrad>"
  DRIFTBODY_BIN="$<TARGET_FILE:driftbody>" DRIFTSYS_BIN="$<TARGET_FILE:driftsys>"
  SECFREQ_BIN="$<TARGET_FILE:secfreq>"
  NBODY_MODES="${PROJECT_SOURCE_DIR}/tests/fixtures/nbody/giants-modes.txt")
add_dependencies(apps_second_order_test pointgrad driftbody driftsys secfreq)
gtest_discover_tests(apps_second_order_test)

# The physics checks written once, over every averaging and integrator.
add_executable(apps_physics_table_test physics_table_test.cpp)
target_link_libraries(apps_physics_table_test PRIVATE driftsys_parts testsupport GTest::gtest_main)
gtest_discover_tests(apps_physics_table_test)

# driftsys --osculating: the deck's osculating elements turned into mean ones.
add_executable(apps_osculating_test osculating_test.cpp)
target_link_libraries(apps_osculating_test PRIVATE secular_core testsupport GTest::gtest_main)
target_compile_definitions(apps_osculating_test PRIVATE DRIFTSYS_BIN="$<TARGET_FILE:driftsys>"
  SECFREQ_BIN="$<TARGET_FILE:secfreq>"
  NBODY_MODES="${PROJECT_SOURCE_DIR}/tests/fixtures/nbody/giants-modes.txt")
add_dependencies(apps_osculating_test driftsys secfreq)
gtest_discover_tests(apps_osculating_test)

# A massless body riding the evolving giants with the second order, against
# the N-body reference's test particle.
add_executable(apps_second_order_bodies_test second_order_bodies_test.cpp)
target_link_libraries(apps_second_order_bodies_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_second_order_bodies_test PRIVATE
  DRIFTBODY_BIN="$<TARGET_FILE:driftbody>" SECFREQ_BIN="$<TARGET_FILE:secfreq>"
  NBODY_ASTEROIDS="${PROJECT_SOURCE_DIR}/tests/fixtures/nbody/asteroids.txt")
add_dependencies(apps_second_order_bodies_test driftbody secfreq)
gtest_discover_tests(apps_second_order_bodies_test)
