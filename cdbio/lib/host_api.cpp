// The C interface of the database library (include/cdbio.h): opening and
// closing database files for programs that call PrintVOD and PrintDeltaVOD.
#include "include/cdbio.h"

#include <cstring>
#include <string>

#include "cdbio/lib/databases.h"
#include "dbif/caller_names.h"

namespace {
void store_message(const std::string& message, char* error, size_t error_size) {
    if (error == nullptr || error_size == 0) return;
    size_t n = message.size() < error_size - 1 ? message.size() : error_size - 1;
    std::memcpy(error, message.data(), n);
    error[n] = '\0';
}
}  // namespace

extern "C" CDBIO_API int CDBIO_CALL cdbio_open_database(const char* path, cdbio_db* database, char* error,
                                                        size_t error_size) {
    if (path == nullptr || database == nullptr) {
        store_message("no path or no place for the handle", error, error_size);
        return 0;
    }
    // No exception leaves the C interface: a failed allocation is a failed open.
    try {
        // The name in the caller's code page (dbif/caller_names.h).
        std::string name;
        if (!dbif::name_from_caller(path, name)) {
            store_message(std::string(path) + ": cannot open (the name is not valid in the ANSI code page)", error,
                          error_size);
            return 0;
        }
        std::string message;
        uint32_t handle = 0;
        if (!cdbio::db_open(name, handle, message)) {
            store_message(dbif::text_for_caller(message), error, error_size);
            return 0;
        }
        *database = handle;
        store_message("", error, error_size);
        return 1;
    } catch (...) {
        store_message(std::string(path) + ": cannot open (out of memory)", error, error_size);
        return 0;
    }
}

extern "C" CDBIO_API void CDBIO_CALL cdbio_close_database(cdbio_db database) {
    try {
        cdbio::db_close(database);
    } catch (...) {
        // Closing takes two locks and frees memory; a lock that cannot be
        // taken leaves the database open.
    }
}
