#pragma once
// Files by their Windows names: attribute queries and deletion as Windows sees the file system,
// where every program file carries its ".exe".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

inline constexpr uint32_t k_file_attribute_directory = 0x10;
inline constexpr uint32_t k_file_attribute_normal = 0x80;

// GetFileAttributesW; none (with last_error) when the file cannot be reached.
std::optional<uint32_t> get_file_attributes(const std::filesystem::path& path);
// True when a file (not a folder) is there.
bool file_exists(const std::filesystem::path& path);
// The most read_file_bytes takes unless told otherwise.
inline constexpr uint64_t k_read_file_limit = 64ull << 20;
// ReadFile of a whole file by its Windows or native path; none (with last_error) when it can't
// be opened or read. Only a plain file of at most max_bytes is read: a pipe or a device there is
// never waited on (k_error_access_denied), a larger file is refused (k_error_file_too_large).
std::optional<std::string> read_file_bytes(const std::filesystem::path& path,
                                           uint64_t max_bytes = k_read_file_limit);
// FindFirstFileW and FindNextFileW over "<folder>\\*": the names of the folder's entries, files
// and folders alike, without "." and ".."; none (with last_error) when it cannot be listed.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& folder);
// The path the program's own file calls (std::filesystem, the web view's local files) open for a
// path Windows gave, such as one read from the registry; on Windows the same text.
std::string local_path(const std::string& path);
// DeleteFileW: a Win32 error code, k_error_success on success.
uint32_t delete_file(const std::filesystem::path& path);

// MoveFileExW with no flags: renames a file or folder on the same volume and never replaces
// what is at the target (k_error_already_exists). A Win32 error code, k_error_success on success.
uint32_t move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// CreateFileW's dispositions for a file opened for writing.
inline constexpr uint32_t k_create_always = 2;  // create it, or empty the one that is there
inline constexpr uint32_t k_open_existing = 3;  // only a file that is there, left as it is

// CreateFileW with write access and the disposition, WriteFile of bytes when given, CloseHandle:
// the file is changed in place, never replaced. Without bytes it only tells whether the file can
// be opened for writing. A Win32 error code, k_error_success on success.
uint32_t open_file_for_write(const std::filesystem::path& path, uint32_t disposition,
                             std::optional<std::string_view> bytes = std::nullopt);

// A file opened by open_file_unshared; closed, and so given up, when it goes.
class UnsharedFile {
  public:
    UnsharedFile() = default;
    UnsharedFile(UnsharedFile&& other) noexcept;
    UnsharedFile& operator=(UnsharedFile&& other) noexcept;
    UnsharedFile(const UnsharedFile&) = delete;
    UnsharedFile& operator=(const UnsharedFile&) = delete;
    ~UnsharedFile();

  private:
    friend uint32_t open_file_unshared(const std::filesystem::path& path, UnsharedFile& out);
    intptr_t handle_ = -1;
};

// CreateFileW with read and write access, share mode 0 and OPEN_ALWAYS: the file is created when
// it is missing, and while it is open every other open of it fails with k_error_sharing_violation,
// in this process and in others. .NET's FileShare.None is the same open, so a script and a
// program exclude each other through one such file; on Linux both take the file's exclusive
// flock. A Win32 error code, k_error_success with the file in out.
uint32_t open_file_unshared(const std::filesystem::path& path, UnsharedFile& out);

// Whether the file system takes two names that differ only in case for one file (as Windows'
// does); the stand-in's files are Linux's, where they are two files.
bool file_names_ignore_case();

}  // namespace win
