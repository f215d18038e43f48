# Thread counts and the reference path against each other: every built
# program on small decks with SECDRIFT_THREADS=1, 2 and 0 and with
# SECDRIFT_REFERENCE=1, files, console and status compared byte for byte.
set(threads_programs "")
foreach(prog pointgrad driftbody driftsys)
  if(TARGET ${prog})
    string(TOUPPER ${prog} upper)
    list(APPEND threads_programs "${upper}_BIN=\"$<TARGET_FILE:${prog}>\"")
  endif()
endforeach()
if(threads_programs)
  add_executable(apps_threads_test threads_test.cpp)
  target_link_libraries(apps_threads_test PRIVATE testsupport GTest::gtest_main)
  target_compile_definitions(apps_threads_test PRIVATE ${threads_programs})
  foreach(prog pointgrad driftbody driftsys)
    if(TARGET ${prog})
      add_dependencies(apps_threads_test ${prog})
    endif()
  endforeach()
  gtest_discover_tests(apps_threads_test)
endif()

# driftsys's whole step against its per-planet path, in the test process.
if(TARGET driftsys_parts)
  add_executable(apps_threads_step_test threads_step_test.cpp)
  target_link_libraries(apps_threads_step_test PRIVATE driftsys_parts GTest::gtest_main)
  gtest_discover_tests(apps_threads_step_test)
endif()
