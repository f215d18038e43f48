# Stands in for a Python test whose interpreter the build did not find.
#   cmake -DWHAT=<test> -DPACKAGE=<Debian package> -P missing_python.cmake
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "python.${WHAT}: no suitable Python 3 was found when the build was "
    "configured; install ${PACKAGE} (see .ci/deps) and configure again.")
endif()
message("SKIPPED: python.${WHAT}: no suitable Python 3 was found when the build was configured; "
  "install ${PACKAGE} and configure again.")
