# The deck reader: reads that succeed run in the test process; every failure
# runs in a forked child whose standard error is compared byte for byte.
foreach(kind read failure)
  add_executable(textio_deck_${kind}_test deck_${kind}_test.cpp)
  target_link_libraries(textio_deck_${kind}_test PRIVATE textio testsupport GTest::gtest_main)
  gtest_discover_tests(textio_deck_${kind}_test TEST_PREFIX "textio_deck_${kind}.")
endforeach()
