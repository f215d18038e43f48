# driftbody: whole runs in a fresh folder compared byte for byte, the
# program's own parts driven in the test process, and the physics of its
# first record against Laplace-Lagrange theory and pointgrad.
add_executable(apps_driftbody_test driftbody_test.cpp)
target_link_libraries(apps_driftbody_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_driftbody_test PRIVATE DRIFTBODY_BIN="$<TARGET_FILE:driftbody>"
  DRIFTBODY_EXAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/driftbody")
add_dependencies(apps_driftbody_test driftbody)
gtest_discover_tests(apps_driftbody_test)

add_executable(apps_driftbody_rates_test driftbody_rates_test.cpp)
target_link_libraries(apps_driftbody_rates_test PRIVATE driftbody_parts testsupport GTest::gtest_main)
gtest_discover_tests(apps_driftbody_rates_test)

# pointgrad's record is the second reference of the physics checks.
add_executable(apps_driftbody_physics_test driftbody_physics_test.cpp)
target_link_libraries(apps_driftbody_physics_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_driftbody_physics_test PRIVATE
  DRIFTBODY_BIN="$<TARGET_FILE:driftbody>")
add_dependencies(apps_driftbody_physics_test driftbody)
target_compile_definitions(apps_driftbody_physics_test PRIVATE
  POINTGRAD_BIN="$<TARGET_FILE:pointgrad>")
add_dependencies(apps_driftbody_physics_test pointgrad)
gtest_discover_tests(apps_driftbody_physics_test)
