# The version and the commit the build comes from, for `--version`.
# The commit is taken when CMake configures, so a rebuild after new commits
# without a reconfigure still shows the older one; outside a git checkout it
# is "unknown". Each directory that needs the two values includes this file.
set(SECDRIFT_COMMIT "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} describe --always --dirty
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _secdrift_describe
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE _secdrift_describe_status)
  if(_secdrift_describe_status EQUAL 0 AND NOT _secdrift_describe STREQUAL "")
    set(SECDRIFT_COMMIT "${_secdrift_describe}")
  endif()
endif()
set(SECDRIFT_VERSION "${PROJECT_VERSION}")
