/* Prints a database with the installed library: opens it with
 * cdbio_open_database, writes its printout with PrintVOD and closes it.
 *
 *   print_vod DB REPORT [short]
 *
 * Built against the installed package with CMake (examples/CMakeLists.txt,
 * find_package(dbprint)) or with pkg-config:
 *
 *   cc print_vod.c $(pkg-config --cflags --libs dbprint) -o print_vod
 */
#include <stdio.h>
#include <string.h>

#include <cdbio.h>
#include <dbprint.h>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "short") != 0)) {
        fprintf(stderr, "usage: print_vod DB REPORT [short]\n");
        return 2;
    }
    char error[512];
    cdbio_db db = 0;
    if (cdbio_open_database(argv[1], &db, error, sizeof error) != 1) {  /* reads the whole file */
        fprintf(stderr, "print_vod: %s\n", error);
        return 2;
    }
    const int mode = argc == 4 ? 1 : 0; /* 1: the short printout; any other value the full one */
    const int written = PrintVOD(mode, db, argv[2]);
    cdbio_close_database(db);
    if (written != 1) {
        fprintf(stderr, "print_vod: %s: the report could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
