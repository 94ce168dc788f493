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

# cdbio.dll: the database library with its own SQLite file reader (the
# builder and the JSON form are tools of the native build). It exports the
# operations of dbif/dbif.h and the C interface of include/cdbio.h.
set(CDBIO_DLL_SOURCES
  cdbio/cdbio.cpp cdbio/format.cpp cdbio/sqlite_reader.cpp cdbio/host_api.cpp cdbio/run_lock.cpp)
add_library(cdbio_dll SHARED ${CDBIO_DLL_SOURCES})
set_target_properties(cdbio_dll PROPERTIES OUTPUT_NAME cdbio PREFIX "")
target_include_directories(cdbio_dll PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_definitions(cdbio_dll PRIVATE CDBIO_BUILDING CDBIO_OWN_SQLITE_READER)
dbprint_warnings(cdbio_dll)

# dbprint.dll: the layers of the print library and the language texts; it
# imports cdbio.dll and exports exactly the names of cmake/dbprint.def,
# undecorated (cdecl).
file(GLOB DBPRINT_SOURCES CONFIGURE_DEPENDS
  core/*.cpp text/*.cpp items/*.cpp engine/*.cpp print/*.cpp)
add_library(dbprint_dll SHARED ${DBPRINT_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/dbprint.def)
set_target_properties(dbprint_dll PROPERTIES OUTPUT_NAME dbprint PREFIX "")
target_include_directories(dbprint_dll PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_definitions(dbprint_dll PRIVATE DBPRINT_BUILDING)
target_link_libraries(dbprint_dll PRIVATE langstr cdbio_dll)
dbprint_warnings(dbprint_dll)

# The test host loads the DLLs at run time; it does not link against them.
add_executable(dbprint_host ${CMAKE_SOURCE_DIR}/tests/win32/host.cpp)
target_include_directories(dbprint_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(dbprint_host dbprint_dll cdbio_dll)
dbprint_warnings(dbprint_host)
