// Opening the two databases of a delta at once.
#pragma once

#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "cdbio/lib/databases.h"

namespace cli {

// An open database, closed at scope exit.
class OpenDb {
public:
    OpenDb() = default;
    OpenDb(const OpenDb&) = delete;
    OpenDb& operator=(const OpenDb&) = delete;
    ~OpenDb() {
        if (handle_) cdbio::db_close(handle_);
    }
    bool open(const std::string& path, std::string& error) {
        try {
            return cdbio::db_open(path, handle_, error);
        } catch (const std::bad_alloc&) {
            error = path + ": cannot be opened (out of memory)";
            return false;
        }
    }
    uint32_t handle() const { return handle_; }

private:
    uint32_t handle_ = 0;
};

// Opens first and second (classes with bool open(path, message)) in two
// threads, since an open reads and checks the whole file. On failure stores
// the message of the first database that failed, in argument order, as
// opening one after the other would. Without a thread to spare, opens them
// one after the other.
template <class Db>
bool open_pair(Db& first, const std::string& first_path, Db& second, const std::string& second_path,
               std::string& message) {
    bool second_ok = false;
    std::string second_message;
    try {
        std::thread t([&] { second_ok = second.open(second_path, second_message); });
        const bool first_ok = first.open(first_path, message);
        t.join();
        if (first_ok && !second_ok) message = second_message;
        return first_ok && second_ok;
    } catch (const std::system_error&) {
        return first.open(first_path, message) && second.open(second_path, message);
    }
}

}  // namespace cli
