/* dbprint: prints a customer database as a plain-text report.
 *
 * PrintVOD writes the printout of one database; PrintDeltaVOD compares two
 * databases and writes only what differs. mode 1 selects the short printout,
 * any other value the full one. A database is the 32-bit handle under which
 * the database access library holds it open. Both return 1 when the report
 * was written completely, 0 when it could not be (a handle that is not open,
 * in which case no file is touched; the output file or memory could not be
 * had, or a write failed). Every function here may be called from any
 * thread: overlapping prints run one after the other, and a close waits
 * for a print in progress.
 */
#ifndef DBPRINT_H
#define DBPRINT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define DBPRINT_CALL __cdecl
#  if defined(DBPRINT_BUILDING)
#    define DBPRINT_API __declspec(dllexport)
#  else
#    define DBPRINT_API __declspec(dllimport)
#  endif
#else
#  define DBPRINT_CALL
#  define DBPRINT_API __attribute__((visibility("default")))
#endif

typedef uint32_t dbprint_db;

#ifdef __cplusplus
extern "C" {
#endif

DBPRINT_API int DBPRINT_CALL PrintVOD(int32_t mode, dbprint_db database, const char* output_path);
DBPRINT_API int DBPRINT_CALL PrintDeltaVOD(int32_t mode, dbprint_db first, dbprint_db second,
                                           const char* first_path, const char* second_path,
                                           const char* output_path);

/* Opening database files, for hosts of the Windows DLL (which exports these
 * two as well): dbprint_open_database loads the file at path and stores its
 * handle; it returns 1, or 0 with a NUL-terminated message (cut to
 * error_size bytes) in error. dbprint_close_database releases a handle;
 * unknown handles are ignored. */
DBPRINT_API int DBPRINT_CALL dbprint_open_database(const char* path, dbprint_db* database, char* error,
                                                   size_t error_size);
DBPRINT_API void DBPRINT_CALL dbprint_close_database(dbprint_db database);

#ifdef __cplusplus
}
#endif

#endif
