/* cdbio: the database access library of dbprint. It holds database files
 * open in memory under 32-bit handles, which PrintVOD and PrintDeltaVOD
 * (dbprint.h) take, and serves the reads of a printout.
 *
 * A database file is an SQLite file (application id 0x56504442, user
 * version 1); it is read whole at open and never written. Opens and closes
 * are safe from any thread; a close waits for a print in progress.
 */
#ifndef CDBIO_H
#define CDBIO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define CDBIO_CALL __cdecl
#if defined(CDBIO_BUILDING)
#define CDBIO_API __declspec(dllexport)
#else
#define CDBIO_API
#endif
#else
#define CDBIO_CALL
#define CDBIO_API __attribute__((visibility("default")))
#endif

/* The handle of an open database; 0 is never one. */
typedef uint32_t cdbio_db;

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the database file at path and stores its handle in *database.
 * On Windows path is read in the process's ANSI code page, as PrintVOD
 * reads its names (UTF-8 where the process runs with the UTF-8 code page).
 * Returns 1 on success (error then holds ""), 0 on failure with a
 * NUL-terminated message that names the file and the reason in error (in
 * the same code page, cut to error_size bytes; error may be null when
 * error_size is 0). */
CDBIO_API int CDBIO_CALL cdbio_open_database(const char* path, cdbio_db* database, char* error, size_t error_size);

/* Closes an open database and frees its memory; unknown handles, 0
 * included, are ignored. Must not be called from inside a print. */
CDBIO_API void CDBIO_CALL cdbio_close_database(cdbio_db database);

#ifdef __cplusplus
}
#endif

#endif
