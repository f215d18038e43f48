# `cmake --install build [--prefix DIR]` puts in place the three programs and
# their manual pages, the plot command secplot and the record readers it uses.
# Included from the top CMakeLists.txt after the programs' folders.
include(GNUInstallDirs)

install(TARGETS pointgrad driftbody driftsys secmap secfreq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pages carry the version in their title line; the installed copies get
# the project's, so a version bump needs no edit of the pages.
foreach(page pointgrad driftbody driftsys secmap secfreq secplot)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1)
  file(READ ${PROJECT_SOURCE_DIR}/man/${page}.1 _page_text)
  string(REGEX REPLACE "\"secdrift [0-9.]+\"" "\"secdrift ${PROJECT_VERSION}\"" _page_text
    "${_page_text}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install/man/${page}.1 CONTENT "${_page_text}" @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The example decks with their one-line descriptions, as starting points.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.ent" PATTERN "*.toml" PATTERN "README.md" PATTERN "*.py"
  PATTERN "expected" EXCLUDE
  PATTERN "scan" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE
  PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CITATION.cff
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The readers are a module of their own, so a user's scripts can import them
# too (add the folder to PYTHONPATH); secplot finds them through a path
# relative to its own folder, which stays right when --prefix moves both.
set(SECDRIFT_PYTHON_DIR ${CMAKE_INSTALL_DATADIR}/secdrift/python)
install(FILES ${PROJECT_SOURCE_DIR}/tools/secdrift_records.py ${PROJECT_SOURCE_DIR}/tools/secplot_map.py
  DESTINATION ${SECDRIFT_PYTHON_DIR})

file(RELATIVE_PATH _secdrift_module_rel ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/secdrift/python)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/secplot)
file(READ ${PROJECT_SOURCE_DIR}/tools/secplot _secplot_text)
string(REPLACE "_RELATIVE_MODULE_DIR = \"../share/secdrift/python\""
  "_RELATIVE_MODULE_DIR = \"${_secdrift_module_rel}\"" _secplot_text "${_secplot_text}")
# The installed copy starts with the interpreter the build found to import
# matplotlib: `/usr/bin/env python3` finds the first python3 on PATH, which
# on many machines (a virtual environment, pyenv) has no matplotlib. When
# none was found the copy keeps `env python3` and the build says so.
include(${PROJECT_SOURCE_DIR}/cmake/plot_python.cmake)
if(SECDRIFT_PLOT_PYTHON)
  string(REGEX REPLACE "^#![^\n]*" "#!${SECDRIFT_PLOT_PYTHON}" _secplot_text "${_secplot_text}")
else()
  message(STATUS "secplot is installed with '#!/usr/bin/env python3': no Python 3 with "
    "matplotlib was found to name instead.")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install/secplot CONTENT "${_secplot_text}" @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/secplot DESTINATION ${CMAKE_INSTALL_BINDIR})
