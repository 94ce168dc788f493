// What a host of the library needs of the database stand-in: opening and
// closing database files and the 32-bit handles that PrintVOD and
// PrintDeltaVOD take. Exported by the Windows DLL.
#include <cstring>
#include <string>

#include "cdbio/cdbio.h"
#include "include/dbprint.h"

namespace {
void store_message(const std::string& message, char* error, size_t error_size) {
    if (error == nullptr || error_size == 0) return;
    size_t n = message.size() < error_size - 1 ? message.size() : error_size - 1;
    std::memcpy(error, message.data(), n);
    error[n] = '\0';
}
}  // namespace

extern "C" DBPRINT_API int DBPRINT_CALL dbprint_open_database(const char* path, dbprint_db* database, char* error,
                                                              size_t error_size) {
    if (path == nullptr || database == nullptr) {
        store_message("no path or no place for the handle", error, error_size);
        return 0;
    }
    std::string message;
    uint32_t handle = 0;
    if (!cdbio::db_open(path, handle, message)) {
        store_message(message, error, error_size);
        return 0;
    }
    *database = handle;
    store_message("", error, error_size);
    return 1;
}

extern "C" DBPRINT_API void DBPRINT_CALL dbprint_close_database(dbprint_db database) { cdbio::db_close(database); }
