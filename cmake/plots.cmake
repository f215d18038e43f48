# `cmake --build build --target plots` runs the examples, then secplot on every
# output file under build/examples-out/, one PNG beside each.
# Included from the top CMakeLists.txt (after the examples target is known).
include(${CMAKE_CURRENT_LIST_DIR}/plot_python.cmake)

add_custom_target(plots
  COMMAND ${CMAKE_COMMAND}
    -DPYTHON=${SECDRIFT_PLOT_PYTHON}
    -DSECPLOT=${PROJECT_SOURCE_DIR}/tools/secplot
    -DOUTDIR=${CMAKE_BINARY_DIR}/examples-out
    -DEXAMPLES=${PROJECT_SOURCE_DIR}/examples
    -P ${CMAKE_CURRENT_LIST_DIR}/run_plots.cmake
  USES_TERMINAL
  COMMENT "Plotting the example outputs")
add_dependencies(plots examples)
