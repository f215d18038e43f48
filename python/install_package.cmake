# Run by `cmake --install` (python/CMakeLists.txt sets the variables): puts
# the package secdrift where SECDRIFT_PYTHON imports it under the prefix.
set(_dir "${SECDRIFT_PYTHON_DIR}")
set(_where "chosen")
if(_dir STREQUAL "")
  execute_process(COMMAND "${SECDRIFT_PYTHON}" -B "${SECDRIFT_SITE_DIR_SCRIPT}"
      "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE _answer RESULT_VARIABLE _status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "secdrift: ${SECDRIFT_PYTHON} could not name its site folder")
  endif()
  string(REPLACE "\n" ";" _answer "${_answer}")
  list(GET _answer 0 _dir)
  list(GET _answer 1 _where)
elseif(NOT IS_ABSOLUTE "${_dir}")
  set(_dir "${CMAKE_INSTALL_PREFIX}/${_dir}")
endif()
file(INSTALL DESTINATION "${_dir}/secdrift" TYPE FILE FILES ${SECDRIFT_PACKAGE_FILES})
file(INSTALL DESTINATION "${_dir}/secdrift" TYPE FILE FILES "${SECDRIFT_RECORDS}"
  RENAME records.py)
file(INSTALL DESTINATION "${_dir}/secdrift" TYPE SHARED_LIBRARY FILES "${SECDRIFT_MODULE}")
if(_where STREQUAL "imported")
  message(STATUS "secdrift: Python package in ${_dir}, where ${SECDRIFT_PYTHON} imports it")
else()
  message(STATUS "secdrift: Python package in ${_dir}; ${SECDRIFT_PYTHON} imports it "
    "from there only with that folder on PYTHONPATH")
endif()
