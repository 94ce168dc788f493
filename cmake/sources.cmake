# The sources, listed once for the Linux build (CMakeLists.txt) and the
# Windows build (cmake/windows.cmake).

# The database library in three folders: cdbio/lib, the library shipped as
# libcdbio.so and cdbio.dll (opening database files and the operations that
# a printout calls); cdbio/sqlite, its own decoder of SQLite files with the
# schema's parser; cdbio/tools, the builder and the JSON form, which serve
# the tools and tests and are never shipped in the library.
file(GLOB CDBIO_SQLITE_SOURCES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/cdbio/sqlite/*.cpp)
file(GLOB CDBIO_LIB_SOURCES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/cdbio/lib/*.cpp)
set(CDBIO_LIBRARY_SOURCES ${CDBIO_LIB_SOURCES} ${CDBIO_SQLITE_SOURCES})
file(GLOB CDBIO_TOOLS_SOURCES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/cdbio/tools/*.cpp)

# The print library's layers, lowest first; each folder's .cpp files are
# one layer (libdbprint.so, dbprint.dll).
set(DBPRINT_LAYERS core text items engine print)

# dbprint_layer_sources(<layer> <out-var>): the sources of one layer.
function(dbprint_layer_sources layer out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# dbprint_cli_sources(<out-var>): the command-line tool's sources, cli/*.cpp,
# of which these serve one platform each.
set(DBPRINT_CLI_POSIX_SOURCES cli/batch.cpp cli/output_file_posix.cpp cli/platform_posix.cpp cli/regex_posix.cpp)
set(DBPRINT_CLI_WIN32_SOURCES cli/batch_win32.cpp cli/output_file_win32.cpp cli/platform_win32.cpp cli/regex_win32.cpp)
function(dbprint_cli_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cli/*.cpp)
  list(TRANSFORM DBPRINT_CLI_POSIX_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE posix)
  list(TRANSFORM DBPRINT_CLI_WIN32_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE win32)
  list(REMOVE_ITEM sources ${posix} ${win32})
  if(WIN32)
    list(APPEND sources ${win32})
  else()
    list(APPEND sources ${posix})
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
