// Opening the two databases of a delta at once.
#pragma once

#include <string>
#include <system_error>
#include <thread>

namespace cli {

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
