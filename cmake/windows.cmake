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

# The database stand-in with its own SQLite file reader; the builder and the
# JSON form are tools of the native build.
set(CDBIO_DLL_SOURCES
  cdbio/cdbio.cpp cdbio/format.cpp cdbio/sqlite_reader.cpp cdbio/host_api.cpp cdbio/run_lock.cpp)
file(GLOB DBPRINT_SOURCES CONFIGURE_DEPENDS
  core/*.cpp text/*.cpp items/*.cpp engine/*.cpp print/*.cpp)

# Exports exactly the names of cmake/dbprint.def, undecorated (cdecl).
add_library(dbprint_dll SHARED ${DBPRINT_SOURCES} ${CDBIO_DLL_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/dbprint.def)
set_target_properties(dbprint_dll PROPERTIES OUTPUT_NAME dbprint PREFIX "")
target_include_directories(dbprint_dll PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_definitions(dbprint_dll PRIVATE DBPRINT_BUILDING CDBIO_OWN_SQLITE_READER)
target_link_libraries(dbprint_dll PRIVATE langstr)
dbprint_warnings(dbprint_dll)

# The test host loads the DLL at run time; it does not link against it.
add_executable(dbprint_host ${CMAKE_SOURCE_DIR}/tests/win32/host.cpp)
target_include_directories(dbprint_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(dbprint_host dbprint_dll)
dbprint_warnings(dbprint_host)
