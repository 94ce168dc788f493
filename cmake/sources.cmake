# The library's sources, listed once for the Linux build (CMakeLists.txt)
# and the Windows DLL build (cmake/windows.cmake).

# The database library as libcdbio.so and cdbio.dll: opening database files
# and the operations that a printout calls. The rest of cdbio/ (the builder,
# the JSON form) serves the tools and tests of the Linux build.
set(CDBIO_LIBRARY_SOURCES cdbio/cdbio.cpp cdbio/format.cpp cdbio/sqlite_reader.cpp cdbio/schema_sql.cpp cdbio/host_api.cpp
    cdbio/run_lock.cpp)

# The print library's layers, lowest first; each folder's .cpp files are
# one layer (libdbprint.so, dbprint.dll).
set(DBPRINT_LAYERS core text items engine print)

# dbprint_layer_sources(<layer> <out-var>): the sources of one layer.
function(dbprint_layer_sources layer out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
