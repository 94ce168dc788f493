# Packages of the build (cpack in the build directory), when dbprint is the
# top-level project:
#   cpack -G DEB   the Debian packages of the Linux build, split as Debian
#                  splits a library:
#                    libdbprint1     the shared libraries (SONAME .so.1)
#                    libdbprint-dev  the headers, the .so links, the CMake
#                                    package and dbprint.pc
#                    dbprint         the tool, its manual page and shell
#                                    completions
#                  each with copyright and changelog; dependencies found by
#                  dpkg-shlibdeps.

# The package of each install component.
set(DBPRINT_PACKAGE_lib libdbprint${PROJECT_VERSION_MAJOR})
set(DBPRINT_PACKAGE_dev libdbprint-dev)
set(DBPRINT_PACKAGE_tool dbprint)

# The documents of every package, installed by every install.
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)
# -n: no name or time stamp, so that the same sources give the same file.
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/changelog.gz RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip failed on the changelog")
endif()
foreach(component lib dev tool)
  install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${DBPRINT_PACKAGE_${component}} COMPONENT ${component})
endforeach()
if(NOT CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  return()
endif()

set(CPACK_PACKAGE_NAME dbprint)
set(CPACK_PACKAGE_VENDOR "The dbprint developers")
set(CPACK_PACKAGE_CONTACT ${DBPRINT_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL lib dev tool)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE dbprint)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Descriptions: the first line is the synopsis; lines within 80 columns.
set(about "dbprint turns the customer database of a telephone system (an SQLite
file) into a fixed-column plain-text report, full or short, or a delta of
two databases.")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${DBPRINT_PACKAGE_lib})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "telephone system customer database reports - libraries
${about}

This package holds the shared libraries: libdbprint (PrintVOD,
PrintDeltaVOD) and the database library libcdbio that it imports.")
# No ldconfig in maintainer scripts (which CPack writes for any package whose
# files it scans): a trigger, and the shlibs file written here.
set(CPACK_DEBIAN_LIB_PACKAGE_SHLIBDEPS OFF)
file(WRITE ${CMAKE_BINARY_DIR}/package/lib-control/triggers "activate-noawait ldconfig\n")
file(WRITE ${CMAKE_BINARY_DIR}/package/lib-control/shlibs
  "libdbprint ${PROJECT_VERSION_MAJOR} ${DBPRINT_PACKAGE_lib} (>= ${PROJECT_VERSION})\n"
  "libcdbio ${PROJECT_VERSION_MAJOR} ${DBPRINT_PACKAGE_lib} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/package/lib-control/shlibs ${CMAKE_BINARY_DIR}/package/lib-control/triggers)
# Its Depends: dpkg-shlibdeps on the built libraries, when cpack runs.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package/cpack-project.cmake CONTENT "\
if(CPACK_GENERATOR STREQUAL \"DEB\")
  set(work \"${CMAKE_BINARY_DIR}/package/shlibdeps\")
  file(MAKE_DIRECTORY \"\${work}/debian\")
  file(WRITE \"\${work}/debian/control\" \"\")
  execute_process(COMMAND dpkg-shlibdeps -O --ignore-missing-info -x${DBPRINT_PACKAGE_lib}
      -l$<TARGET_FILE_DIR:cdbio_shared> -e$<TARGET_FILE:dbprint_shared> -e$<TARGET_FILE:cdbio_shared>
    WORKING_DIRECTORY \"\${work}\" OUTPUT_VARIABLE substvars RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT substvars MATCHES \"shlibs:Depends=([^\\n]*)\")
    message(FATAL_ERROR \"dpkg-shlibdeps failed on the libraries\")
  endif()
  set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS \"\${CMAKE_MATCH_1}\")
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package/cpack-project.cmake)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${DBPRINT_PACKAGE_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${DBPRINT_PACKAGE_lib} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "telephone system customer database reports - development files
${about}

This package holds what a C or C++ program needs to call the libraries:
the headers dbprint.h and cdbio.h, the CMake package (find_package(dbprint))
and the pkg-config file dbprint.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${DBPRINT_PACKAGE_tool})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "print, compare and convert telephone system customer databases
${about}

This package holds the command-line tool dbprint, which also writes a
delta as a summary, in colour, as an HTML page or as JSON, and converts
databases to and from a JSON form; its manual page and shell completions.")

set(CPACK_GENERATOR DEB)
include(CPack)
