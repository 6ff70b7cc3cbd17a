#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// The whole file, or the reason it could not be read (a folder is refused, not read as empty).
Result<std::string> read_file(const std::filesystem::path& path);

// The whole of a regular file of at most max_bytes, for a path that came from a file or a page:
// anything else there (a pipe, a device, a socket, a folder) is refused without waiting on it,
// as is a file larger than the limit, before any of it is read. A link is followed to what it
// names. Errors read "cannot open|cannot read <path>: <reason>".
Result<std::string> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes);

// What tells one version of a file from another without reading it: which file stands at the
// path (through any link), its size and the times it was last written and changed. A file
// written again, or another one renamed over it, has another version.
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t written_ns = 0;
    int64_t changed_ns = 0;
    bool operator==(const FileVersion&) const = default;
};
// Nothing when nothing is there or it cannot be looked at.
std::optional<FileVersion> file_version(const std::filesystem::path& path);

// True when nothing is at the path (a link to nothing counts as nothing): a reader that got no
// text tells a file that is not there yet from one it must not replace unseen.
bool file_absent(const std::filesystem::path& path);

// Whether a file may be written at a path a page or a user named: nothing there yet or a regular
// file (through any link). A pipe would hold the writer until some program reads it, a device
// takes or swallows the bytes, a folder is no file: each is refused with
// "cannot write <path>: <reason>".
Status writable_target(const std::filesystem::path& path);

// Creates or replaces in place the file at such a path with the bytes, refusing what
// writable_target refuses without waiting on it or writing to it.
Status write_regular_file(const std::filesystem::path& path, std::string_view bytes);
// The same, adding the bytes at the end of the file (a log) instead of replacing it.
Status append_regular_file(const std::filesystem::path& path, std::string_view bytes);

// Writes the bytes to a temporary file beside the target, flushes it to disk and renames it over
// the target, so a reader of the target sees one whole version or another. Every write has a
// temporary name of its own (target name, process id and a counter, then ".tmp"), so writers in
// any process never share one. On failure the target is untouched and the temporary file removed.
// Errors read "<system message> (os error N)".
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The same without the flush to disk, for state that need not outlive a power cut (what a system
// keeps in memory only): a reader still sees one whole version or another, and the writer does
// not wait on the disk.
Status replace_file(const std::filesystem::path& target, std::string_view bytes);

// Removes, in folder and the folders below it, the temporary files of write_file_atomic whose
// writing process is gone (it was killed or crashed mid-write); a running process's file, and
// every other file, is left alone. Answers how many went.
size_t remove_stale_temp_files(const std::filesystem::path& folder);

// The same through the one temporary file target name + tmp_suffix, for a temporary name that
// other programs know. Writers of it, in this or any other process, take turns through a lock on
// that temporary file.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view tmp_suffix);

// What becomes of the temporary file when the bytes are written but the rename fails: removed,
// as on every other failure, or kept on disk with the whole content.
enum class FailedRename { remove_temp, keep_temp };

// The same through a temporary file of any name ("todo.part" beside "todo.json").
Status write_file_atomic_through(const std::filesystem::path& target, std::string_view bytes,
                                 const std::filesystem::path& tmp,
                                 FailedRename on_failed_rename = FailedRename::remove_temp);
// The same with the bytes given in pieces, written one after the other: a large text that another
// object holds goes to the file without a copy joined to the rest.
Status write_file_atomic_through(const std::filesystem::path& target,
                                 std::span<const std::string_view> pieces,
                                 const std::filesystem::path& tmp,
                                 FailedRename on_failed_rename = FailedRename::remove_temp);

// The system's message for an error number and " (os error N)".
std::string os_error_text(int error_number);

}  // namespace base
