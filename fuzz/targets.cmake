# The fuzz targets and their sources, shared by the libFuzzer build
# (fuzz/CMakeLists.txt) and the corpus replay of the test suite
# (fuzz/replay.cmake).
set(SECDRIFT_FUZZ_TARGETS deck_pointgrad deck_driftbody deck_driftsys record freeform)
set(SECDRIFT_FUZZ_SOURCES_deck_pointgrad deck_pointgrad.cpp deck_fuzz.cpp)
set(SECDRIFT_FUZZ_SOURCES_deck_driftbody deck_driftbody.cpp deck_fuzz.cpp)
set(SECDRIFT_FUZZ_SOURCES_deck_driftsys deck_driftsys.cpp deck_fuzz.cpp)
set(SECDRIFT_FUZZ_SOURCES_record record_fuzz.cpp)
set(SECDRIFT_FUZZ_SOURCES_freeform freeform_fuzz.cpp)

# One executable of target `name` from its sources and the harness, with
# `main` the extra source that provides main() (none for libFuzzer's).
function(secdrift_fuzz_executable exe name main)
  set(sources)
  foreach(s ${SECDRIFT_FUZZ_SOURCES_${name}} harness.cpp ${main})
    list(APPEND sources ${SECDRIFT_FUZZ_DIR}/${s})
  endforeach()
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE textio secdrift_flags)
endfunction()
