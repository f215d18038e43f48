# Script of the plots target: secplot on each example's output file.
#   cmake -DPYTHON=... -DSECPLOT=... -DOUTDIR=... [-DEXAMPLES=<examples/>] -P run_plots.cmake
if(NOT PYTHON)
  message(FATAL_ERROR "No Python 3 with matplotlib was found when the build was configured: "
    "install python3-matplotlib (Debian) and configure again, or pass "
    "-DSECDRIFT_PLOT_PYTHON=/path/to/python3.")
endif()
file(GLOB _outputs ${OUTDIR}/*/driftbody.sal ${OUTDIR}/*/evolucion.sal ${OUTDIR}/*/pointgrad.sal)
list(SORT _outputs)
if(NOT _outputs)
  message(FATAL_ERROR "No example output under ${OUTDIR}: run the examples target first.")
endif()
# The maps: a grid with lines at the giant planets' g5, g6 and s6
# (arcsec/yr); an example whose folder has a file secplot.args (one line of
# secplot's options, such as a catalogue's --axes, or the --modes file its
# prepare script wrote) is drawn with those instead, from the map's folder.
file(GLOB _maps ${OUTDIR}/secmap-*/map.csv)
list(SORT _maps)
foreach(_file ${_maps})
  get_filename_component(_example ${_file} DIRECTORY)
  get_filename_component(_example ${_example} NAME)
  set(_args --g g5=4.257,g6=28.245 --s s6=-26.345)
  if(EXAMPLES AND EXISTS ${EXAMPLES}/${_example}/secplot.args)
    file(STRINGS ${EXAMPLES}/${_example}/secplot.args _line LIMIT_COUNT 1)
    separate_arguments(_args UNIX_COMMAND "${_line}")
  endif()
  get_filename_component(_folder ${_file} DIRECTORY)
  execute_process(COMMAND ${PYTHON} -B ${SECPLOT} ${_file} ${_args}
    WORKING_DIRECTORY ${_folder} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "secplot failed on ${_file}")
  endif()
endforeach()
foreach(_file ${_outputs})
  execute_process(COMMAND ${PYTHON} -B ${SECPLOT} ${_file} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "secplot failed on ${_file}")
  endif()
endforeach()
list(APPEND _outputs ${_maps})
list(LENGTH _outputs _count)
message(STATUS "${_count} plots under ${OUTDIR}")
