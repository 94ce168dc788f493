# The Windows build (included by the top-level CMakeLists.txt): dbprint.dll
# with the C and C++ run-time linked in, so that it needs nothing beyond
# Windows' own DLLs, and the test host that loads it.

# Every program of this build is self-contained, the language text compiler
# run under Wine during the build included.
add_link_options(-static -static-libgcc -static-libstdc++)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The POSIX time functions of mingw-w64's time.h (localtime_r).
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

add_subdirectory(langstr)

# A version resource (cmake/version.rc.in, compiled by windres) for a file
# of this build: target, file type (VFT_DLL, VFT_APP) and description.
enable_language(RC)
function(dbprint_version_resource target type description)
  get_target_property(RC_NAME ${target} OUTPUT_NAME)
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
  endif()
  set(RC_FILE ${RC_NAME}${suffix})
  set(RC_TYPE ${type})
  set(RC_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/generated/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
endfunction()

# SQLite, compiled from the amalgamation of Debian's source package of the
# Linux library's version (scripts/sqlite-source.sh makes it; setup.sh
# --test runs that), so that cdbio.dll reads under SQLite's own locks.
set(DBPRINT_SQLITE_AMALGAMATION "" CACHE PATH
    "Folder with sqlite3.c and sqlite3.h; empty: the one that scripts/sqlite-source.sh made")
set(sqlite_dir ${DBPRINT_SQLITE_AMALGAMATION})
if(NOT sqlite_dir)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sqlite-source.sh --cached
    OUTPUT_VARIABLE sqlite_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE sqlite_status)
  if(NOT sqlite_status EQUAL 0)
    message(FATAL_ERROR "The SQLite amalgamation is not made yet: run bash scripts/sqlite-source.sh "
      "(or scripts/setup.sh --test), or set DBPRINT_SQLITE_AMALGAMATION")
  endif()
endif()
if(NOT EXISTS ${sqlite_dir}/sqlite3.c OR NOT EXISTS ${sqlite_dir}/sqlite3.h)
  message(FATAL_ERROR "${sqlite_dir} holds no sqlite3.c and sqlite3.h")
endif()
message(STATUS "SQLite amalgamation: ${sqlite_dir}")
add_library(sqlite3 STATIC ${sqlite_dir}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${sqlite_dir})
# Serialized connections (the library may open two files in two threads),
# no extensions loaded, no global memory statistics (a mutex per
# allocation); the schema retries as in Debian's library, and like it, freed
# space is zeroed (secure delete), so that a database that dbprint.exe
# writes has the bytes of the Linux tool's. -O2: -O3 takes
# longer to compile the one big file and gains nothing here.
target_compile_definitions(sqlite3 PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_OMIT_DEPRECATED SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_SECURE_DELETE)
target_compile_options(sqlite3 PRIVATE -O2)

# cdbio.dll: the database library (CDBIO_LIBRARY_SOURCES, cmake/sources.cmake)
# with its own SQLite file reader and SQLite behind it; the builder and the
# JSON form are tools of the native build. It exports the operations of
# dbif/dbif.h and the C interface of include/cdbio.h.
add_library(cdbio_dll SHARED ${CDBIO_LIBRARY_SOURCES})
set_target_properties(cdbio_dll PROPERTIES OUTPUT_NAME cdbio PREFIX "")
target_include_directories(cdbio_dll PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_definitions(cdbio_dll PRIVATE CDBIO_BUILDING CDBIO_WITH_SQLITE3
  $<$<BOOL:${CDBIO_OWN_SQLITE_READER}>:CDBIO_OWN_SQLITE_READER>)
target_link_libraries(cdbio_dll PRIVATE sqlite3)
dbprint_warnings(cdbio_dll)
dbprint_version_resource(cdbio_dll VFT_DLL "dbprint database library")

# dbprint.dll: the layers of the print library and the language texts; it
# imports cdbio.dll and exports exactly the names of cmake/dbprint.def,
# undecorated (cdecl).
set(DBPRINT_SOURCES)
foreach(layer ${DBPRINT_LAYERS})
  dbprint_layer_sources(${layer} layer_sources)
  list(APPEND DBPRINT_SOURCES ${layer_sources})
endforeach()
add_library(dbprint_dll SHARED ${DBPRINT_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/dbprint.def)
set_target_properties(dbprint_dll PROPERTIES OUTPUT_NAME dbprint PREFIX "")
target_include_directories(dbprint_dll PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_definitions(dbprint_dll PRIVATE DBPRINT_BUILDING)
target_link_libraries(dbprint_dll PRIVATE langstr cdbio_dll)
dbprint_warnings(dbprint_dll)
dbprint_version_resource(dbprint_dll VFT_DLL "dbprint report library")

# dbprint.exe: the command-line tool of the Linux build from the same
# sources, the libraries linked in. CLI11 and nlohmann-json are header-only:
# the host's headers, seen through links of their own so that no other
# host header comes into this build.
set(host_headers ${CMAKE_BINARY_DIR}/host-include)
foreach(header_dir nlohmann CLI)
  find_path(${header_dir}_HOST_DIR ${header_dir} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${header_dir}_HOST_DIR)
    message(FATAL_ERROR "/usr/include/${header_dir} is missing (scripts/setup.sh installs it)")
  endif()
  file(MAKE_DIRECTORY ${host_headers})
  file(CREATE_LINK ${${header_dir}_HOST_DIR}/${header_dir} ${host_headers}/${header_dir} SYMBOLIC)
endforeach()
dbprint_cli_sources(cli_sources)
add_executable(dbprint_cli ${cli_sources} ${CDBIO_LIBRARY_SOURCES} ${CDBIO_TOOLS_SOURCES} ${DBPRINT_SOURCES})
set_target_properties(dbprint_cli PROPERTIES OUTPUT_NAME dbprint SUFFIX .exe)
target_include_directories(dbprint_cli PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include
  ${CMAKE_BINARY_DIR}/generated)
target_include_directories(dbprint_cli SYSTEM PRIVATE ${host_headers})
target_compile_definitions(dbprint_cli PRIVATE DBPRINT_STATIC CDBIO_WITH_SQLITE3
  $<$<BOOL:${CDBIO_OWN_SQLITE_READER}>:CDBIO_OWN_SQLITE_READER>)
target_link_libraries(dbprint_cli PRIVATE langstr sqlite3)
dbprint_warnings(dbprint_cli)
# GCC 12 at -O3 warns falsely on std::string concatenation (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(dbprint_cli PRIVATE -Wno-restrict)
endif()
dbprint_version_resource(dbprint_cli VFT_APP "dbprint command-line tool")

# The test host loads the DLLs at run time; it does not link against them.
add_executable(dbprint_host ${CMAKE_SOURCE_DIR}/tests/win32/host.cpp)
target_include_directories(dbprint_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(dbprint_host dbprint_dll cdbio_dll)
dbprint_warnings(dbprint_host)

# The writer and reader of the test of reads during writes, with the same
# SQLite as cdbio.dll; it loads the DLLs at run time too.
add_executable(dbprint_concurrent ${CMAKE_SOURCE_DIR}/tests/win32/concurrent.cpp)
target_include_directories(dbprint_concurrent PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(dbprint_concurrent PRIVATE sqlite3)
add_dependencies(dbprint_concurrent dbprint_dll cdbio_dll)
dbprint_warnings(dbprint_concurrent)

# The test of the names that the DLLs take from a program of the ANSI code
# page; it loads the DLLs at run time too.
add_executable(dbprint_names ${CMAKE_SOURCE_DIR}/tests/win32/names.cpp)
target_include_directories(dbprint_names PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(dbprint_names dbprint_dll cdbio_dll)
dbprint_warnings(dbprint_names)
# The same program in a process whose ANSI code page is UTF-8 (a manifest).
file(WRITE ${CMAKE_BINARY_DIR}/generated/names_utf8.rc "1 24 \"${CMAKE_SOURCE_DIR}/tests/win32/utf8.manifest\"\n")
add_executable(dbprint_names_utf8 ${CMAKE_SOURCE_DIR}/tests/win32/names.cpp ${CMAKE_BINARY_DIR}/generated/names_utf8.rc)
target_include_directories(dbprint_names_utf8 PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(dbprint_names_utf8 dbprint_dll cdbio_dll)
dbprint_warnings(dbprint_names_utf8)

# The test host of the batch runner: small tasks in worker processes.
add_executable(dbprint_batch_host ${CMAKE_SOURCE_DIR}/tests/win32/batch_host.cpp
  ${CMAKE_SOURCE_DIR}/cli/batch_win32.cpp ${CMAKE_SOURCE_DIR}/cli/output_file_win32.cpp
  ${CMAKE_SOURCE_DIR}/cli/output_file.cpp
  ${CMAKE_SOURCE_DIR}/cli/platform_win32.cpp ${CMAKE_SOURCE_DIR}/cli/shown.cpp)
target_include_directories(dbprint_batch_host PRIVATE ${CMAKE_SOURCE_DIR})
dbprint_warnings(dbprint_batch_host)

# The Windows package (cpack -G ZIP in this build): the DLLs in bin/ (their
# C and C++ run-times are linked in, so no other DLL goes with them), the
# import libraries in lib/, the headers and the README.
install(TARGETS dbprint_cli dbprint_dll cdbio_dll RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/include/dbprint.h ${CMAKE_SOURCE_DIR}/include/cdbio.h DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
# The licence, and the full statement of copyright with the licences of
# what the files have compiled in (SQLite, CLI11, nlohmann-json), as
# Windows text (CR LF).
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/copyright.in ${CMAKE_BINARY_DIR}/package/COPYRIGHT.txt
  @ONLY NEWLINE_STYLE CRLF)
# A short README for Windows, and the manual page as text (groff).
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/README-windows.txt ${CMAKE_BINARY_DIR}/package/README.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/docs/dbprint.1.in ${CMAKE_BINARY_DIR}/package/dbprint.1 @ONLY)
find_program(DBPRINT_GROFF groff)
if(NOT DBPRINT_GROFF)
  message(FATAL_ERROR "groff is missing (scripts/setup.sh --test installs groff-base): it writes the manual page as text")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1 ${DBPRINT_GROFF} -man -Tascii -P-c -P-b -P-u
    ${CMAKE_BINARY_DIR}/package/dbprint.1
  OUTPUT_VARIABLE manual RESULT_VARIABLE groff_status ERROR_QUIET)
if(NOT groff_status EQUAL 0)
  message(FATAL_ERROR "groff failed on the manual page")
endif()
string(REPLACE "\n" "\r\n" manual "${manual}")
file(WRITE ${CMAKE_BINARY_DIR}/package/dbprint.txt "${manual}")
install(FILES ${CMAKE_BINARY_DIR}/package/LICENSE.txt ${CMAKE_BINARY_DIR}/package/COPYRIGHT.txt
  ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/dbprint.txt DESTINATION .)
if(CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  set(CPACK_PACKAGE_NAME dbprint)
  set(CPACK_PACKAGE_VENDOR dbprint)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
  include(CPack)
endif()
