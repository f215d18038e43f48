# Installs the build under scratch prefixes and imports the package from
# where `cmake --install` put it, with no path into the build tree:
#  - a prefix the interpreter does not read by itself: the package goes to
#    the folder python/site_dir.py names, and imports with that folder (and
#    nothing else of ours) on PYTHONPATH;
#  - a prefix that is the interpreter's user site (PYTHONUSERBASE stands for
#    ~/.local): the package imports with no PYTHONPATH at all, from another
#    folder, as after `cmake --install build --prefix ~/.local`.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch> -DPYTHON=<interpreter>
#         -DSITE_DIR=<python/site_dir.py> [-DPACKAGES=<chosen folder>] -P package_install.cmake
set(_call "import secdrift, os; print(secdrift.__file__); print(secdrift.format_record(secdrift.POINTGRAD_LAYOUT, secdrift.point_rates([2.3615, 0.0887, 7.1406, 103.851, 255.07], [[5.202887, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04]])))")

function(install_to prefix)
  file(REMOVE_RECURSE "${prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install --prefix ${prefix} failed: ${status}\n${out}${err}")
  endif()
  set(install_log "${out}" PARENT_SCOPE)
endfunction()

# Imports from a folder of its own; the first line printed is the module's file.
function(import_from expected_dir)
  file(MAKE_DIRECTORY "${PREFIX}-elsewhere")
  execute_process(COMMAND "${PYTHON}" -B -c "${_call}"
    WORKING_DIRECTORY "${PREFIX}-elsewhere"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed package does not import: ${err}")
  endif()
  string(FIND "${out}" "${expected_dir}/secdrift/__init__.py" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "imported from elsewhere than ${expected_dir}: ${out}")
  endif()
  message("${out}")
endfunction()

# A prefix of its own.
set(ENV{PYTHONUSERBASE} "${PREFIX}-nouser")
install_to("${PREFIX}")
if(PACKAGES)
  set(_dir "${PREFIX}/${PACKAGES}")
else()
  execute_process(COMMAND "${PYTHON}" -B "${SITE_DIR}" "${PREFIX}" OUTPUT_VARIABLE _answer
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" _answer "${_answer}")
  list(GET _answer 0 _dir)
  if(NOT install_log MATCHES "only with that folder on PYTHONPATH")
    message(FATAL_ERROR "the install did not say that PYTHONPATH must name ${_dir}:\n${install_log}")
  endif()
endif()
set(ENV{PYTHONPATH} "${_dir}")
import_from("${_dir}")
unset(ENV{PYTHONPATH})

# The user site.
if(NOT PACKAGES)
  set(ENV{PYTHONUSERBASE} "${PREFIX}-user")
  install_to("${PREFIX}-user")
  execute_process(COMMAND "${PYTHON}" -B -c "import site; print(site.getusersitepackages())"
    OUTPUT_VARIABLE _user OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT install_log MATCHES "where [^\n]* imports it")
    message(FATAL_ERROR "the install did not say the package is imported:\n${install_log}")
  endif()
  import_from("${_user}")
endif()
file(REMOVE_RECURSE "${PREFIX}" "${PREFIX}-user" "${PREFIX}-elsewhere")
