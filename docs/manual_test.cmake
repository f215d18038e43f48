# The suite's build of the manual, as .ci/docs makes it: every example run
# into a scratch folder, drawn as the plots target draws it, and the manual
# built with those plots, warnings as errors. A new example whose output
# secplot cannot draw fails here, where it lands, rather than in .ci/docs.
#   cmake -DSOURCE=... -DBIN=... -DPYTHONDIR=... -DPYTHON=... [-DPLOT_PYTHON=...]
#         -DOUT=... -P manual_test.cmake
file(REMOVE_RECURSE "${OUT}")
set(_plots_args "")
if(PLOT_PYTHON)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SECDRIFT_PACKAGE_PYTHON=${PYTHON}
      "${SOURCE}/examples/run" "${BIN}" "${OUT}/examples-out"
    RESULT_VARIABLE _status OUTPUT_QUIET)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "examples/run failed: ${_status}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DPYTHON=${PLOT_PYTHON} -DSECPLOT=${SOURCE}/tools/secplot
      -DOUTDIR=${OUT}/examples-out -DEXAMPLES=${SOURCE}/examples
      -P ${SOURCE}/cmake/run_plots.cmake
    RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "the example plots failed: ${_status}")
  endif()
  set(_plots_args --plots "${OUT}/examples-out")
endif()
execute_process(COMMAND "${PYTHON}" -B "${SOURCE}/docs/build.py" --bin "${BIN}"
    --python-path "${PYTHONDIR}" --out "${OUT}/docs" ${_plots_args}
  RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "the manual has warnings or errors (above)")
endif()
