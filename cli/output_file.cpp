// How an output is written, for both platforms: which targets are streams,
// which files no output may replace, the temporary beside a replaced file.
// The system's calls are output_primitives.h.
#include "cli/output_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/output_primitives.h"
#include "cli/platform.h"

namespace cli {

namespace {

// Sends an output either straight to a descriptor or to a temporary that replaces the target at
// commit, and refuses a target that is one of the inputs. Inputs collects the keys of the files to
// protect, and OutputFile::open looks for a clash before any byte is written. The calls go open,
// write, commit: open leaves fd_ set for a stream or temp_ for a replacement, and the other two
// look at fd_ first. The functions at the end give the names of one file a common identity and
// clear up after a dead worker.
std::string key_text(const FileKey& k) {
    return std::to_string(std::get<0>(k)) + ":" + std::to_string(std::get<1>(k)) + "/" + std::get<2>(k);
}

// The descriptor an output to target is written through in place, or -1.
int stream_of(const std::string& target) { return is_standard_output(target) ? 1 : sys::descriptor_of(target); }

}  // namespace

void Inputs::add_file(const std::string& path) { add(path, "the input " + path); }

void Inputs::add(const std::string& path, const std::string& description) {
    // emplace keeps the first description of a key, so a file added twice is reported as it was
    // first added.
    sys::file_keys(path, [&](const FileKey& k) { places_.emplace(k, description); });
}

void Inputs::add_database(const std::string& path) {
    std::vector<std::string> names{path};
    // SQLite keeps its files beside the database a link leads to.
    const std::string real = sys::database_behind(path);
    if (!real.empty() && real != path) names.push_back(real);
    for (const std::string& name : names) {
        add(name, "the database " + path);
        for (const char* suffix : {"-wal", "-journal", "-shm"}) {
            // Added whether or not the file exists: the key of directory and name also protects
            // one that SQLite has yet to create.
            add(name + suffix, std::string("the ") + suffix + " file of the database " + path);
        }
    }
}

const std::string* Inputs::clash(const std::string& out) const {
    const std::string* found = nullptr;
    sys::file_keys(out, [&](const FileKey& k) {
        auto it = places_.find(k);
        // The callback cannot stop the walk, so the first match is kept. The pointer leads into
        // places_ and is good only as long as this Inputs.
        if (it != places_.end() && !found) found = &it->second;
    });
    return found;
}

const std::string* Inputs::clash(int fd) const {
    FileKey key;
    // A descriptor without an identity counts as no clash.
    if (!sys::identity_of(fd, key)) return nullptr;
    auto it = places_.find(key);
    return it != places_.end() ? &it->second : nullptr;
}

bool is_standard_output(const std::string& target) { return target.empty() || target == "-"; }

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
    discard();
    std::string ignored;
    if (own_fd_ && fd_ >= 0) sys::close_descriptor(fd_, ignored);
}

void OutputFile::discard() {
    if (temp_) temp_->discard();
    temp_.reset();
}

bool OutputFile::refuse(Refusal why, std::string& error, std::string reason) {
    refusal_ = why;
    error = std::move(reason);
    return false;
}

bool OutputFile::open(const std::string& target, std::initializer_list<const Inputs*> inputs, std::string& error,
                      Content content) {
    // A second open drops the temporary of an uncommitted first one.
    discard();
    refusal_ = Refusal::none;
    name_ = is_standard_output(target) ? "standard output" : target;
    // Asked before the kind of the file: a log that descriptor 1 is open on is a regular file, and
    // would otherwise be replaced instead of written in place.
    const int inherited = stream_of(target);
    if (inherited >= 0) return open_stream(inherited, false, inputs, error);
    switch (sys::kind_of(target)) {
        case sys::Kind::directory: return refuse(Refusal::not_writable, error, "a directory, not a file");
        case sys::Kind::block_device: return refuse(Refusal::not_writable, error, "a block device, not a file");
        case sys::Kind::stream: {
            // A character device, a FIFO (which waits for its reader), a socket, a pipe.
            std::string reason;
            const int fd = sys::open_stream(target, reason);
            if (fd < 0) return refuse(Refusal::cannot_create, error, reason);
            return open_stream(fd, true, inputs, error);
        }
        case sys::Kind::missing:
        case sys::Kind::regular: break;
    }
    std::string reason;
    // Resolved first, so that the rename replaces the file behind a link and not the link itself.
    const std::string path = sys::replaced_path(target, reason);
    if (path.empty()) {
        return refuse(Refusal::cannot_create, error, "a symbolic link that leads nowhere (" + reason + ")");
    }
    return open_replacement(path, inputs, error, content);
}

bool OutputFile::open_stream(int fd, bool own, std::initializer_list<const Inputs*> inputs, std::string& error) {
    // Stored before the checks, so that after a refusal the destructor still closes a descriptor
    // opened here.
    fd_ = fd;
    own_fd_ = own;
    std::string reason;
    if (!sys::writable(fd, reason)) return refuse(Refusal::cannot_create, error, reason);
    for (const Inputs* set : inputs) {
        const std::string* in = set ? set->clash(fd) : nullptr;
        if (in) return refuse(Refusal::input, error, "is " + *in);
    }
    return true;
}

bool OutputFile::open_replacement(const std::string& path, std::initializer_list<const Inputs*> inputs,
                                  std::string& error, Content content) {
    // Checked before the temporary is created, so a refused output leaves nothing on disk.
    for (const Inputs* set : inputs) {
        const std::string* in = set ? set->clash(path) : nullptr;
        if (in) return refuse(Refusal::input, error, "is " + *in);
    }
    if (content == Content::database) {
        // A journal is hot only while it holds something.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            const std::string name = path + suffix;
            uint64_t size = 0;
            // An empty a.db-journal is passed over, while an empty a.db-wal or a.db-shm still
            // refuses the output.
            if (!sys::size_of(name, size) || (std::string(suffix) == "-journal" && size == 0)) continue;
            return refuse(Refusal::not_writable, error,
                          name +
                              " lies beside it, a log that SQLite would apply to the new database; "
                              "remove it or choose another name");
        }
    }
    auto temp = std::make_unique<sys::Temporary>();
    std::string reason;
    if (!temp->create(path, reason)) return refuse(Refusal::cannot_create, error, reason);
    // Kept only once created, so a non-null temp_ can be written to.
    temp_ = std::move(temp);
    return true;
}

bool OutputFile::write(const std::string& bytes, std::string& error) {
    if (fd_ >= 0) {
        if (write_fd(fd_, bytes.data(), bytes.size())) return true;
        error = std::strerror(errno);
        return false;
    }
    // With neither stream nor temporary this is false, and error stays as it was.
    return temp_ && temp_->write(bytes, error);
}

bool OutputFile::commit(std::string& error) {
    if (fd_ >= 0) {
        const int fd = fd_;
        // Cleared before the close, even one that fails, so that the destructor does not close the
        // same number again.
        fd_ = -1;
        return !own_fd_ || sys::close_descriptor(fd, error);
    }
    if (!temp_) return false;
    // Must come before the rename, so that a stop cannot fall between the rename and the worker's
    // report.
    enter_commit();
    // On failure temp_ stays set, and the destructor or the next open discards it.
    if (!temp_->commit(error)) return false;
    temp_.reset();
    return true;
}

std::string output_identity(const std::string& target) {
    const int fd = stream_of(target);
    // The prefix keeps streams apart from files, whose keys begin with a number: "fd:1" against
    // "5:12/".
    if (fd >= 0) return "fd:" + std::to_string(fd);
    std::string ignored;
    std::string path = sys::replaced_path(target, ignored);
    if (path.empty()) path = sys::dangling_path(target);
    std::string key;
    sys::file_keys(path, [&](const FileKey& k) {
        // The first key wins: the file's own if it exists, which hard links share, else that of
        // directory and name.
        if (key.empty()) key = key_text(k);
    });
    return key.empty() ? sys::plain_name(path) : key;
}

void remove_temporaries_of(pid_t worker, const std::string& target) {
    // A stream is written in place and has no temporary to remove.
    if (stream_of(target) >= 0) return;
    std::string ignored;
    const std::string path = sys::replaced_path(target, ignored);
    if (!path.empty()) sys::remove_temporaries_in(path, static_cast<long>(worker));
}

}  // namespace cli
