# The programs under the C library's FMA and AVX2 code hidden: a canary that
# the setting reaches a program linked like them, and their bytes unchanged.
add_executable(libm_sine_digest libm_sine_digest.cpp)
target_link_libraries(libm_sine_digest PRIVATE secdrift_flags m)
if(SECDRIFT_CAN_LINK_STATIC)
  target_link_options(libm_sine_digest PRIVATE -static)
endif()
add_executable(apps_hwcaps_test hwcaps_test.cpp)
target_link_libraries(apps_hwcaps_test PRIVATE testsupport GTest::gtest_main)
target_compile_definitions(apps_hwcaps_test PRIVATE
  LIBM_SINE_DIGEST_BIN="$<TARGET_FILE:libm_sine_digest>"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(apps_hwcaps_test libm_sine_digest)
foreach(app pointgrad driftbody driftsys)
  string(TOUPPER ${app} APP)
  target_compile_definitions(apps_hwcaps_test PRIVATE ${APP}_BIN="$<TARGET_FILE:${app}>")
  add_dependencies(apps_hwcaps_test ${app})
endforeach()
# Labelled `hwcaps`: each test sets the setting itself for the runs it
# compares, so .ci/hwcaps, which sets it for the whole suite, leaves them out
# as repetitions. COST: among the suite's longest runs, started first so that
# a parallel ctest does not end on them alone.
gtest_discover_tests(apps_hwcaps_test PROPERTIES LABELS hwcaps COST 40)
