# Every program's --version names the version of project() and, on a line of
# its own, the licence of LICENSE; CITATION.cff cites that same version.
#   cmake -DBIN=<build>/bin -DSOURCE=<sources> -DVERSION=<project version>
#         -P version_licence.cmake
file(STRINGS "${SOURCE}/LICENSE" _licence LIMIT_COUNT 1)
if(NOT _licence STREQUAL "BSD 3-Clause License")
  message(FATAL_ERROR "LICENSE starts with '${_licence}', not the BSD 3-Clause licence")
endif()
file(STRINGS "${SOURCE}/CITATION.cff" _cited REGEX "^version:")
if(NOT _cited STREQUAL "version: \"${VERSION}\"")
  message(FATAL_ERROR "CITATION.cff has '${_cited}'; the project's version is ${VERSION}")
endif()
file(STRINGS "${SOURCE}/CITATION.cff" _cited REGEX "^license:")
if(NOT _cited STREQUAL "license: BSD-3-Clause")
  message(FATAL_ERROR "CITATION.cff has '${_cited}', not license: BSD-3-Clause")
endif()
foreach(_program pointgrad driftbody driftsys secmap secfreq)
  execute_process(COMMAND "${BIN}/${_program}" --version
    RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  # The three specified programs end their lines in CR LF, secmap and secfreq in LF.
  string(REPLACE "\r\n" "\n" _out "${_out}")
  if(NOT _status EQUAL 0 OR NOT _err STREQUAL "")
    message(FATAL_ERROR "${_program} --version: status ${_status}, standard error '${_err}'")
  endif()
  if(NOT _out MATCHES "^${_program} \\(secdrift\\) ${VERSION} [^\n]+\nLicense: BSD-3-Clause\n$")
    message(FATAL_ERROR "${_program} --version printed '${_out}'")
  endif()
endforeach()
message("every --version names ${VERSION} and the BSD-3-Clause licence")
