/* dbprint: prints the customer database of a telephone system as a
 * fixed-column plain-text report.
 *
 * The databases are those that the database library holds open (cdbio.h:
 * cdbio_open_database gives the handle). A report is a file of lines ended
 * by CR LF, one byte per column, in the character set of the database's
 * language (ISO-8859-1, -2, -5, -7, -9, -13, -16 or, for Chinese, GBK with
 * two bytes a character). Calls from several threads run one after the
 * other; a call never keeps anything open or allocated when it returns.
 * On Windows file names are read in the process's ANSI code page, as the
 * narrow ("A") calls of Windows read them (UTF-8 where the process runs
 * with the UTF-8 code page); the delta title shows them converted into the
 * report's character set.
 */
#ifndef DBPRINT_H
#define DBPRINT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define DBPRINT_CALL __cdecl
#if defined(DBPRINT_BUILDING)
#define DBPRINT_API __declspec(dllexport)
#elif defined(DBPRINT_STATIC)
/* A program with the library linked in. */
#define DBPRINT_API
#else
#define DBPRINT_API __declspec(dllimport)
#endif
#else
#define DBPRINT_CALL
#define DBPRINT_API __attribute__((visibility("default")))
#endif

/* The handle of a database open in the database library (cdbio_db). */
typedef uint32_t dbprint_db;

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the printout of database into the file output_path (created or
 * replaced). mode 1 selects the short printout (37 sections), any other
 * value the full one (355 sections). Returns 1 when the report was written
 * whole; 0 when database is not an open handle, when output_path names
 * the database's own file (by any name or link: which file it is, is
 * decided by the file, not by the name) or its -wal, -journal or -shm file
 * (the suffix in any case), when the file or memory could not be had (no
 * file is touched then) or when a write failed. A failed write ends in 0
 * with the file replaced all the same: it holds the bytes of the report
 * written before the failure, and the report it held before is gone. */
DBPRINT_API int DBPRINT_CALL PrintVOD(int32_t mode, dbprint_db database, const char* output_path);

/* Compares the printouts of first and second (mode as for PrintVOD) and
 * writes into output_path only the lines in which they differ, with the
 * headings that give them context, under a title line that names
 * first_path and second_path with the dates and times of those files
 * (first_path and the current time when second_path is null). Lines only
 * in the first database are marked "-- "; a changed line ends with a bare
 * LF. The title is written whole, however long the names. Returns 1 when
 * the report was written whole, 0 on the failures of PrintVOD (output_path
 * naming the file of either database among them; a failed write leaves
 * what PrintVOD's leaves). Identical databases give a report of the title
 * block only. */
DBPRINT_API int DBPRINT_CALL PrintDeltaVOD(int32_t mode, dbprint_db first, dbprint_db second, const char* first_path,
                                           const char* second_path, const char* output_path);

#ifdef __cplusplus
}
#endif

#endif
