# secmap as a whole program: against pointgrad runs of the same points, over
# thread counts (and rank counts, when secmap has MPI), killed and restarted,
# and on bad map files. The runs on several threads are labelled `threads`:
# the ThreadSanitizer configuration runs them.
add_library(secmap_test_support INTERFACE)
target_link_libraries(secmap_test_support INTERFACE pointgrad_point textio testsupport
  GTest::gtest_main)
target_compile_definitions(secmap_test_support INTERFACE SECMAP_BIN="$<TARGET_FILE:secmap>"
  POINTGRAD_BIN="$<TARGET_FILE:pointgrad>")
foreach(t secmap_test secmap_restart_test secmap_rings_test secmap_mapfile_test
    secmap_catalogue_test secmap_safety_test secmap_units_test secmap_proper_test)
  add_executable(apps_${t} ${t}.cpp)
  target_link_libraries(apps_${t} PRIVATE secmap_test_support)
  add_dependencies(apps_${t} secmap pointgrad)
  if(t STREQUAL "secmap_mapfile_test" OR t STREQUAL "secmap_catalogue_test")
    gtest_discover_tests(apps_${t})
  else()
    # COST: runs over several thread and rank counts, long; started first.
    gtest_discover_tests(apps_${t} PROPERTIES LABELS threads COST 10)
  endif()
endforeach()
target_compile_definitions(apps_secmap_catalogue_test PRIVATE
  ASTEROIDS_EXAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/secmap-asteroids")
# With MPI, the same file from mpirun -np 1 and -np 3; without it, those
# cases are not compiled (the configure step says which).
if(SECMAP_WITH_MPI)
  foreach(t apps_secmap_test apps_secmap_restart_test apps_secmap_rings_test
      apps_secmap_proper_test)
    target_compile_definitions(${t} PRIVATE MPIRUN_BIN="${MPIEXEC_EXECUTABLE}")
  endforeach()
endif()
