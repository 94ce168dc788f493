# Packages of the build (cpack in the build directory), when dbprint is the
# top-level project:
#   cpack -G DEB   the Debian package of the Linux build: the tool, both
#                  shared libraries with their SONAME links, the headers, the
#                  CMake and pkg-config files, the manual page, copyright and
#                  changelog; dependencies found by dpkg-shlibdeps.

# The package's documents, installed by every install.
set(DBPRINT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/dbprint)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
# -n: no name or time stamp, so that the same sources give the same file.
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/changelog.gz RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip failed on the changelog")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/cmake/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
  DESTINATION ${DBPRINT_DOC_DIR})

if(NOT CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  return()
endif()

set(CPACK_PACKAGE_NAME dbprint)
set(CPACK_PACKAGE_VENDOR "dbprint")
set(CPACK_PACKAGE_CONTACT "dbprint maintainers <maintainers@users.noreply.c-seed-fc292828.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print, compare and convert telephone system customer databases")
set(CPACK_PACKAGE_DESCRIPTION
  "dbprint turns the customer database of a telephone system (an SQLite file) into a fixed-column
plain-text report, full or short, or a delta of two databases, and converts databases to and
from a JSON form. The package holds the tool, the shared libraries libdbprint and libcdbio with
their C headers, CMake package and pkg-config file, and the manual page.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the files link (libsqlite3, the C++ run-time);
# libdbprint's libcdbio is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
include(CPack)
