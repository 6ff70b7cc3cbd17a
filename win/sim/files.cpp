/*
 * Answers the program's Windows file calls from the Linux file system. Paths pass through
 * real_file, which finds the native file behind a Windows one. Most calls first ask take_failure
 * whether a test planned an error for the named API, and return that code before touching the
 * file. Some calls report through set_last_error and an empty optional, while delete_file and the
 * two open functions return the code itself. Product versions, which Linux files lack, sit in a
 * state file and count while the file's size stays the same.
 */
#include "win/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "win/error.h"
#include "win/shell.h"
#include "win/sim/equalizer.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {

namespace sim {
namespace {

using base::Json;
using namespace detail;

constexpr const char* k_file_versions_file = "file-versions.json";

// The log of paths asked about; lock guards both other fields. While on is false nothing is added,
// so the list does not grow outside a recording.
struct FileQueries {
    std::mutex lock;
    bool on = false;
    std::vector<std::string> paths;
};

FileQueries& file_query_log() {
    static FileQueries log;
    return log;
}

// Stores the path as the caller gave it, before real_file translates it.
void note_file_query(const std::filesystem::path& path) {
    auto& log = file_query_log();
    std::lock_guard g(log.lock);
    if (log.on) {
        log.paths.push_back(path.string());
    }
}

}  // namespace

// Both starting and stopping empty the list, so file_queries has to be read before recording is
// switched off.
void record_file_queries(bool on) {
    auto& log = file_query_log();
    std::lock_guard g(log.lock);
    log.on = on;
    log.paths.clear();
}

std::vector<std::string> file_queries() {
    auto& log = file_query_log();
    std::lock_guard g(log.lock);
    return log.paths;
}

// Two steps: translate a Windows path where native_path knows one, then drop ".exe" from one of
// our own programs, whose Linux build has no extension. With "tool.exe", where "tool" is an own
// program and no "tool.exe" exists, the result ends in "tool". A file really named with the
// extension wins.
std::filesystem::path real_file(const std::filesystem::path& path) {
    std::filesystem::path native = path;
    const auto text = path.string();
    if (auto p = sim::native_path(text)) {
        native = *p;
    }
    auto name = native.filename().string();
    // The name must be longer than the extension, so a file called just ".exe" keeps its name and
    // the stem is never empty.
    if (name.size() > 4 && names_equal_ci(name.substr(name.size() - 4), ".exe")) {
        auto stem = name.substr(0, name.size() - 4);
        std::error_code ec;
        if (detail::is_own_program(stem) && !std::filesystem::exists(native, ec)) {
            native.replace_filename(stem);
        }
    }
    return native;
}

// Keyed by the normalized native path, so the setter, the reader and the clearer agree on one
// entry. The size is kept beside the version to tell later whether the file was replaced; a file
// that cannot be measured is stored with size 0.
void set_file_product_version(const std::filesystem::path& path, const std::string& version) {
    auto real = real_file(path).lexically_normal();
    std::error_code ec;
    auto size = std::filesystem::file_size(real, ec);
    update_state(k_file_versions_file, [&](Json& s) {
        s[real.string()] = Json{{"version", version}, {"size", ec ? 0 : size}};
        return true;
    });
}

void clear_file_product_version(const std::filesystem::path& path) {
    auto real = real_file(path).lexically_normal();
    // The callback answers true when an entry was really removed and false when there was none.
    update_state(k_file_versions_file, [&](Json& s) { return s.erase(real.string()) > 0; });
}

std::optional<std::string> file_product_version(const std::filesystem::path& path) {
    auto real = real_file(path).lexically_normal();
    auto state = read_state(k_file_versions_file);
    auto it = state.find(real.string());
    if (it == state.end() || !it->is_object()) {
        return std::nullopt;
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(real, ec);
    // A version recorded for a 5000-byte file no longer applies once the file has 5001 bytes, or
    // is gone. A replacement of equal size still gets the old version.
    if (ec || size != it->value("size", uintmax_t{0})) {
        return std::nullopt;
    }
    return it->value("version", "");
}

}  // namespace sim

std::optional<uint32_t> get_file_attributes(const std::filesystem::path& path) {
    // Noted ahead of the planned failure, so a query that fails on purpose is logged too.
    // file_exists comes through here and is logged as well.
    sim::note_file_query(path);
    if (auto code = sim::detail::take_failure("GetFileAttributesW")) {
        sim::detail::set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    std::error_code ec;
    auto st = std::filesystem::status(sim::real_file(path), ec);
    if (ec || !std::filesystem::exists(st)) {
        bool folder_missing = !std::filesystem::exists(path.parent_path(), ec);
        sim::detail::set_last_error(folder_missing ? k_error_path_not_found
                                                   : k_error_file_not_found);
        return std::nullopt;
    }
    return std::filesystem::is_directory(st) ? k_file_attribute_directory : k_file_attribute_normal;
}

bool file_exists(const std::filesystem::path& path) {
    auto attributes = get_file_attributes(path);
    return attributes && !(*attributes & k_file_attribute_directory);
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, uint64_t max_bytes) {
    if (auto code = sim::detail::take_failure("ReadFile")) {
        sim::detail::set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    const std::filesystem::path real = sim::real_file(path);
    std::error_code ec;
    if (!std::filesystem::exists(real, ec)) {
        sim::detail::set_last_error(k_error_file_not_found);
        return std::nullopt;
    }
    auto bytes = base::read_regular_file(real, max_bytes);
    // The reader gives no reason for refusing, so the size is looked up afterwards: with max_bytes
    // 10, an 11-byte file is too large, while a refused file of 10 bytes or fewer counts as access
    // denied.
    if (!bytes) {
        const auto size = std::filesystem::file_size(real, ec);
        sim::detail::set_last_error(!ec && size > max_bytes ? k_error_file_too_large
                                                            : k_error_access_denied);
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& folder) {
    if (auto code = sim::detail::take_failure("FindFirstFileW")) {
        sim::detail::set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(sim::real_file(folder), ec);
    if (ec) {
        sim::detail::set_last_error(ec == std::errc::no_such_file_or_directory
                                        ? k_error_path_not_found
                                        : k_error_access_denied);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // An error midway ends the walk, and the names read so far are returned as a success.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::string local_path(const std::string& path) {
    return sim::real_file(path).string();
}

uint32_t delete_file(const std::filesystem::path& path) {
    if (auto code = sim::detail::take_failure("DeleteFileW")) {
        return static_cast<uint32_t>(*code);
    }
    auto real = sim::real_file(path);
    std::error_code ec;
    if (!std::filesystem::exists(real, ec)) {
        return std::filesystem::exists(real.parent_path(), ec) ? k_error_file_not_found
                                                               : k_error_path_not_found;
    }
    // Must come before remove, which would delete an empty folder as readily as a file.
    if (std::filesystem::is_directory(real, ec)) {
        return k_error_access_denied;
    }
    if (!std::filesystem::remove(real, ec)) {
        return k_error_access_denied;
    }
    // Otherwise a new file of the same size at this path would inherit the deleted file's version.
    sim::clear_file_product_version(real);
    return k_error_success;
}

// The checks run from the outside in: folder missing, file missing, then not writable. Without
// bytes the file is just opened, or created if absent, and k_create_always still empties it.
uint32_t open_file_for_write(const std::filesystem::path& path, uint32_t disposition,
                             std::optional<std::string_view> bytes) {
    if (auto code = sim::detail::take_failure("CreateFileW")) {
        return static_cast<uint32_t>(*code);
    }
    auto real = sim::real_file(path);
    std::error_code ec;
    const bool exists = std::filesystem::exists(real, ec);
    if (!std::filesystem::is_directory(real.parent_path(), ec)) {
        return k_error_path_not_found;
    }
    if (disposition == k_open_existing && !exists) {
        return k_error_file_not_found;
    }
    // Our programs run without elevation here, and root's file modes refuse nothing, so the
    // folders Windows keeps for administrators are refused by the stand-in itself.
    if (std::filesystem::is_directory(real, ec) || !sim::detail::write_allowed_unelevated(real)) {
        return k_error_access_denied;
    }
    // Opened for update, the file keeps its identity: its links, rights and other handles.
    std::fstream f;
    // Adding in to out keeps the old content, which out alone would cut off. Writing 3 bytes to a
    // 10-byte file under k_open_existing therefore replaces the first 3 and leaves the other 7.
    if (exists) {
        f.open(real, std::ios::binary | std::ios::in | std::ios::out |
                         (disposition == k_create_always ? std::ios::trunc : std::ios::openmode{}));
    } else {
        f.open(real, std::ios::binary | std::ios::out);
    }
    if (!f) {
        return k_error_access_denied;
    }
    if (bytes) {
        f.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        // The stream buffers, so a full disk may show up only here; without the flush the check
        // below could miss it.
        f.flush();
        if (!f) {
            return k_error_access_denied;
        }
    }
    return k_error_success;
}

// -1 marks an object that owns nothing. The source is set to it so that a descriptor is closed
// once.
UnsharedFile::UnsharedFile(UnsharedFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

UnsharedFile& UnsharedFile::operator=(UnsharedFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) {
            ::close(static_cast<int>(handle_));
        }
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

UnsharedFile::~UnsharedFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

// Linux has no share modes: .NET stands FileShare.None in with an exclusive flock, taken without
// waiting, and so does this. A flock belongs to the open file, so two opens in one process
// exclude each other as well.
uint32_t open_file_unshared(const std::filesystem::path& path, UnsharedFile& out) {
    const auto real = sim::real_file(path);
    // O_CLOEXEC keeps started programs from inheriting the descriptor and with it the lock.
    // O_NOFOLLOW makes a link as the last path component fail, reported as access denied.
    const int fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // With O_CREAT a missing file is no error, so ENOENT points to the folder.
        return errno == ENOENT ? k_error_path_not_found : k_error_access_denied;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? k_error_sharing_violation : k_error_access_denied;
    }
    // Whatever out held is released only now, after the new lock is won; on failure out stays as
    // it was. Reopening the file that out already holds thus ends in a sharing violation.
    out = UnsharedFile();
    out.handle_ = fd;
    return k_error_success;
}

bool file_names_ignore_case() {
    return false;
}

}  // namespace win
