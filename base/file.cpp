/*
 * Reads, writes and replaces files through POSIX calls, reporting failures as results that carry
 * the system's message. Atomic writes all end in publish, which fills a temporary file and renames
 * it over the target; they differ in how that file is obtained, either under a fresh name per
 * write or under a shared name guarded by a lock. Reads end in read_to_end, which takes over the
 * descriptor and closes it on every path. The functions for regular files only go through
 * open_regular, which checks the opened descriptor rather than the path, so the file checked is
 * the file used. Errno is saved before any close that could change it.
 */
#include "base/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <system_error>

namespace base {
namespace {

Status os_error(int e) {
    return err(os_error_text(e));
}

// Goes on after short writes until all bytes are out. On false, errno still holds the reason,
// which the callers read.
bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes, flushes and publishes an open temporary file; on failure it is removed (but a written
// one whose rename failed when the caller keeps it). Closing the descriptor also releases a lock
// held on it, after the rename.
Status publish(int fd, const std::filesystem::path& tmp, const std::filesystem::path& target,
               std::span<const std::string_view> pieces,
               FailedRename on_failed_rename = FailedRename::remove_temp, bool flush = true) {
    // Holds the first error met; zero means success so far. Later steps may not overwrite it.
    int e = 0;
    bool rename_failed = false;
    bool written = true;
    for (std::string_view piece : pieces) {
        // After a failed piece the rest are skipped, which also keeps the errno of the failure for
        // the check below.
        written = written && write_all(fd, piece);
    }
    // The flush comes before the rename so that the new name does not reach the disk ahead of the
    // content it stands for.
    if (!written || (flush && ::fsync(fd) != 0)) {
        e = errno;
    } else if (::rename(tmp.c_str(), target.c_str()) != 0) {
        e = errno;
        rename_failed = true;
    }
    if (e != 0 && !(rename_failed && on_failed_rename == FailedRename::keep_temp)) {
        ::unlink(tmp.c_str());
    }
    // The descriptor is closed on every path, and only after the rename or unlink, so a waiting
    // writer gets the lock once the name is settled. A close error counts only if nothing failed
    // earlier, and EINTR is not treated as one.
    if (::close(fd) != 0 && e == 0 && errno != EINTR) {
        e = errno;
    }
    return e ? os_error(e) : Status{};
}

// Opens the shared temporary file and locks it. A writer that locked a file which another one
// has since renamed over the target, or removed, holds a stale file: it tries again on the file
// that now stands at the name.
int open_locked(const std::filesystem::path& tmp) {
    for (;;) {
        // Opened without O_TRUNC: at this point another writer may hold the lock and be filling
        // this very file.
        int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return -1;
        }
        int r;
        do {
            // Waits until the present holder closes its descriptor; a signal during the wait
            // starts it anew.
            r = ::flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        struct stat held {};
        struct stat named {};
        if (r != 0 || ::fstat(fd, &held) != 0) {
            // The caller reads errno after a -1, and close could replace it.
            int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        // Device and inode together identify a file. If the name is gone or leads to another
        // inode, the lock guards a file nobody else will open by that name, so the loop starts
        // over.
        if (::stat(tmp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            // Clears what an earlier writer left, such as a file kept after a failed rename. A
            // shorter new text would otherwise end in old bytes.
            if (::ftruncate(fd, 0) != 0) {
                int e = errno;
                ::close(fd);
                errno = e;
                return -1;
            }
            return fd;
        }
        ::close(fd);
    }
}

// The writer's pid in a temporary name of write_file_atomic: "<target>.<pid>-<n>.tmp".
std::optional<pid_t> temp_writer_pid(std::string_view name) {
    constexpr std::string_view k_tail = ".tmp";
    if (!name.ends_with(k_tail)) {
        return std::nullopt;
    }
    name.remove_suffix(k_tail.size());
    const auto dot = name.rfind('.');
    const auto dash = name.rfind('-');
    // Requires a non-empty target name, at least one character between dot and dash, and at least
    // one after the dash. The digits test below accepts empty text, so emptiness has to be ruled
    // out here.
    if (dot == std::string_view::npos || dot == 0 || dash == std::string_view::npos ||
        dash < dot + 2 || dash + 1 == name.size()) {
        return std::nullopt;
    }
    const auto digits = [](std::string_view t) {
        return t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto pid_text = name.substr(dot + 1, dash - dot - 1);
    if (!digits(pid_text) || !digits(name.substr(dash + 1))) {
        return std::nullopt;
    }
    long pid = 0;
    const auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    // Zero and negative numbers address process groups in kill, not one process, so they must not
    // get through. The upper bound keeps the cast to pid_t exact.
    if (ec != std::errc() || pid <= 0 || pid > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

// An unreadable or missing starting folder gives 0. An error while walking ends the walk, and the
// count up to then is returned.
size_t remove_stale_temp_files(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto pid = temp_writer_pid(it->path().filename().native());
        // Kept apart from ec, so trouble with one file does not end the walk.
        std::error_code file_ec;
        if (!pid || !it->is_regular_file(file_ec)) {
            continue;
        }
        // Only a pid that names no process is gone; one of another user's still runs.
        if (::kill(*pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        // Counts only what this call removed: remove answers false for a file that has already
        // vanished as well as on an error.
        if (fs::remove(it->path(), file_ec)) {
            ++removed;
        }
    }
    return removed;
}

// For ENOENT, which is 2 on Linux, the text ends in " (os error 2)".
std::string os_error_text(int error_number) {
    return std::generic_category().message(error_number) + " (os error " +
           std::to_string(error_number) + ")";
}

namespace {

// Reads an open file to its end and closes it; past max_bytes (a file that grows while it is
// read) it stops with that error.
Result<std::string> read_to_end(int fd, const std::filesystem::path& path, std::string out,
                                uint64_t max_bytes) {
    // The descriptor belongs to this function from here on. The string comes in by value so that a
    // caller can hand over one with its room already reserved.
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int e = errno;
            ::close(fd);
            return err("cannot read " + path.string() + ": " + os_error_text(e));
        }
        if (n == 0) {
            break;
        }
        // Tested before appending, so out never exceeds the limit; a file of exactly max_bytes
        // passes. With a limit of 10 and 8 bytes held, a read of 3 makes 11 and is refused.
        if (out.size() + static_cast<size_t>(n) > max_bytes) {
            ::close(fd);
            return err("cannot read " + path.string() + ": it is larger than " +
                       std::to_string(max_bytes) + " bytes");
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

// Opens whatever is at the path, so a pipe here can wait for its writer; read_regular_file is the
// one that refuses it.
Result<std::string> read_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return err("cannot open " + path.string() + ": " + os_error_text(errno));
    }
    std::string out;
    struct stat st {};
    // The size only serves to reserve memory. If fstat fails or reports 0, reading still runs to
    // the real end of the file.
    if (::fstat(fd, &st) == 0) {
        // Opening a folder read-only succeeds, so it has to be turned away here.
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            return err("cannot read " + path.string() + ": " + os_error_text(EISDIR));
        }
        if (S_ISREG(st.st_mode) && st.st_size > 0) {
            out.reserve(static_cast<size_t>(st.st_size));
        }
    }
    // The largest possible limit means no limit.
    return read_to_end(fd, path, std::move(out), UINT64_MAX);
}

namespace {

// Opens path with flags for a regular file only, never waiting: opening a pipe for reading waits
// for a writer (for writing, with no reader, it fails with ENXIO), and a terminal could become
// ours; neither happens with these flags, and whatever is not a regular file is closed again
// before a byte moves. st is what the open file is. Errors read "cannot <verb> <path>: <reason>".
Result<int> open_regular(const std::filesystem::path& path, int flags, const char* verb,
                         struct stat& st) {
    // Zero stands for "not a regular file", where there is no system error to quote.
    const auto refused = [&](int e) {
        return err(std::string("cannot ") + verb + " " + path.string() + ": " +
                   (e == 0 ? "it is not a regular file" : os_error_text(e)));
    };
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        const int e = errno;
        // ENXIO alone does not tell what is there, so the path is looked at again to choose the
        // clearer message.
        if (e == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return refused(0);
        }
        // O_CREAT marks the writing callers, so the wording follows the flags and not verb.
        return err(std::string((flags & O_CREAT) ? "cannot write " : "cannot open ") +
                   path.string() + ": " + os_error_text(e));
    }
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return refused(e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    return fd;
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) {
    struct stat st {};
    auto opened = open_regular(path, O_RDONLY, "read", st);
    if (!opened) {
        return err(opened.error());
    }
    const int fd = *opened;
    // Refuses early by the size at opening; read_to_end repeats the check as bytes arrive, for a
    // file that grows meanwhile.
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return err("cannot read " + path.string() + ": it is larger than " +
                   std::to_string(max_bytes) + " bytes");
    }
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    return read_to_end(fd, path, std::move(out), max_bytes);
}

std::optional<FileVersion> file_version(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Joins seconds and nanoseconds into one number: 2 s and 5 ns become 2000000005.
    const auto ns = [](const timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return FileVersion{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                       static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

bool file_absent(const std::filesystem::path& path) {
    struct stat st {};
    // ENOTDIR means that a part of the path before the last is a file, so nothing can stand below
    // it. Any other failure, such as a denied folder, answers false because the file may well
    // exist.
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

Status writable_target(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only ENOENT counts as free to write; ENOTDIR, which file_absent takes as absence, is an
        // error here.
        return errno == ENOENT ? Status{}
                               : err("cannot write " + path.string() + ": " + os_error_text(errno));
    }
    if (S_ISREG(st.st_mode)) {
        return {};
    }
    return err("cannot write " + path.string() + ": " +
               (S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : "it is not a regular file"));
}

namespace {

// Writes into the existing file instead of renaming over it, so its inode and any link to it stay,
// and a reader may see it half written.
Status write_regular(const std::filesystem::path& path, std::string_view bytes, bool append) {
    // Without O_TRUNC, so nothing is cut before the check.
    struct stat st {};
    auto opened = open_regular(path, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), "write", st);
    if (!opened) {
        return err(opened.error());
    }
    const int fd = *opened;
    // Truncation happens only after open_regular has accepted the file, and a failed one skips the
    // write. Appending leaves the old content and relies on O_APPEND to place the bytes at the
    // end.
    const bool wrote = (append || ::ftruncate(fd, 0) == 0) && write_all(fd, bytes);
    const int e = errno;
    // A close error is reported only when the write went well; otherwise the earlier reason in e
    // is the one to tell.
    if (::close(fd) != 0 && wrote) {
        return err("cannot write " + path.string() + ": " + os_error_text(errno));
    }
    return wrote ? Status{} : err("cannot write " + path.string() + ": " + os_error_text(e));
}

}  // namespace

Status write_regular_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_regular(path, bytes, false);
}

Status append_regular_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_regular(path, bytes, true);
}

namespace {

Status publish_through_own_temp(const std::filesystem::path& target, std::string_view bytes,
                                bool flush) {
    // Shared by all threads of the process: fetch_add gives each attempt its own number, and the
    // pid separates processes. For target "a.json" in process 42 the first name is
    // "a.json.42-0.tmp", the form temp_writer_pid takes apart.
    static std::atomic<uint64_t> counter{0};
    for (;;) {
        std::filesystem::path tmp = target;
        tmp +=
            "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
        // O_EXCL makes the open fail if the name is taken, so an existing file is never written
        // into.
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return publish(fd, tmp, target, std::span<const std::string_view>(&bytes, 1),
                           FailedRename::remove_temp, flush);
        }
        // A leftover of an earlier process that had this id: take the next name.
        if (errno != EEXIST) {
            return os_error(errno);
        }
    }
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    return publish_through_own_temp(target, bytes, true);
}

Status replace_file(const std::filesystem::path& target, std::string_view bytes) {
    return publish_through_own_temp(target, bytes, false);
}

// The name is the same for every writer of this target, so this goes through the locked file and
// not the counter.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view tmp_suffix) {
    std::filesystem::path tmp = target;
    tmp += std::string(tmp_suffix);
    return write_file_atomic_through(target, bytes, tmp);
}

Status write_file_atomic_through(const std::filesystem::path& target, std::string_view bytes,
                                 const std::filesystem::path& tmp, FailedRename on_failed_rename) {
    // The one-piece span points at the parameter bytes, which lives until the call returns.
    return write_file_atomic_through(target, std::span<const std::string_view>(&bytes, 1), tmp,
                                     on_failed_rename);
}

Status write_file_atomic_through(const std::filesystem::path& target,
                                 std::span<const std::string_view> pieces,
                                 const std::filesystem::path& tmp, FailedRename on_failed_rename) {
    int fd = open_locked(tmp);
    if (fd < 0) {
        return os_error(errno);
    }
    // The flush is left at its default, so this path syncs to disk before renaming. The lock
    // passes along with fd and ends when publish closes it.
    return publish(fd, tmp, target, pieces, on_failed_rename);
}

}  // namespace base
