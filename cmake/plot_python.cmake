# The Python interpreters the plot command and its tests run under.
#
# secplot's shebang is `/usr/bin/env python3`, but the python3 first on PATH
# (a pyenv shim, say) may lack matplotlib, so the build looks for one that
# imports it, preferring Debian's /usr/bin/python3 (python3-matplotlib):
#   SECDRIFT_PLOT_PYTHON  an interpreter that imports matplotlib, or empty
#   SECDRIFT_PYTHON       any Python 3, for what needs no matplotlib (the readers)
# Either can be given on the command line (-DSECDRIFT_PLOT_PYTHON=/path/python3);
# a false value such as NO means "none" and stops the search. An empty one is
# searched again at every configure, so installing matplotlib later is enough.
include_guard(GLOBAL)

if("${SECDRIFT_PLOT_PYTHON}" STREQUAL "")
  find_program(SECDRIFT_PATH_PYTHON3 NAMES python3)
  mark_as_advanced(SECDRIFT_PATH_PYTHON3)
  set(_secdrift_found "")
  foreach(_candidate /usr/bin/python3 ${SECDRIFT_PATH_PYTHON3})
    if(EXISTS "${_candidate}")
      execute_process(COMMAND "${_candidate}" -c "import matplotlib"
        RESULT_VARIABLE _secdrift_status OUTPUT_QUIET ERROR_QUIET)
      if(_secdrift_status EQUAL 0)
        set(_secdrift_found "${_candidate}")
        break()
      endif()
    endif()
  endforeach()
  set(SECDRIFT_PLOT_PYTHON "${_secdrift_found}" CACHE FILEPATH
    "Python 3 interpreter that imports matplotlib, for secplot" FORCE)
  if(SECDRIFT_PLOT_PYTHON)
    message(STATUS "secplot runs under ${SECDRIFT_PLOT_PYTHON}")
  elseif("$ENV{CI}" STREQUAL "true")
    message(WARNING "No Python 3 with matplotlib found (install python3-matplotlib): "
      "the plot tests will fail.")
  else()
    message(STATUS "No Python 3 with matplotlib found (install python3-matplotlib): "
      "the plot tests will be skipped and the plots target will stop with a message.")
  endif()
endif()

if("${SECDRIFT_PYTHON}" STREQUAL "")
  if(SECDRIFT_PLOT_PYTHON)
    set(_secdrift_any "${SECDRIFT_PLOT_PYTHON}")
  else()
    find_program(SECDRIFT_PATH_PYTHON3 NAMES python3)
    mark_as_advanced(SECDRIFT_PATH_PYTHON3)
    set(_secdrift_any "")
    if(SECDRIFT_PATH_PYTHON3)
      set(_secdrift_any "${SECDRIFT_PATH_PYTHON3}")
    endif()
  endif()
  set(SECDRIFT_PYTHON "${_secdrift_any}" CACHE FILEPATH
    "Python 3 interpreter for the record readers' tests" FORCE)
endif()
