add_executable(textio_record_driver record_driver.cpp)
target_link_libraries(textio_record_driver PRIVATE textio)

add_executable(textio_record_test record_test.cpp)
target_link_libraries(textio_record_test PRIVATE textio testsupport GTest::gtest_main)
target_compile_definitions(textio_record_test PRIVATE
  RECORD_DRIVER="$<TARGET_FILE:textio_record_driver>")
add_dependencies(textio_record_test textio_record_driver)
gtest_discover_tests(textio_record_test TEST_PREFIX "textio_record.")

# The record and free-form writers against the C library's printf, through
# the writers as they were (printf_fields.cpp).
add_executable(textio_printf_agreement_test printf_agreement_test.cpp printf_fields.cpp)
target_link_libraries(textio_printf_agreement_test PRIVATE textio GTest::gtest_main)
gtest_discover_tests(textio_printf_agreement_test TEST_PREFIX "textio_printf.")

add_executable(textio_record_sink_test record_sink_test.cpp)
target_link_libraries(textio_record_sink_test PRIVATE textio testsupport GTest::gtest_main)
# Nettle's SHA-256 is the independent digest the ledger's running hash is checked against.
target_include_directories(textio_record_sink_test PRIVATE ${NETTLE_INCLUDE_DIR})
target_link_libraries(textio_record_sink_test PRIVATE ${NETTLE_LIBRARY})
gtest_discover_tests(textio_record_sink_test TEST_PREFIX "textio_record_sink.")
