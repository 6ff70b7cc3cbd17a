#pragma once
// The few calls of the operating system that the programs make directly, for the subsystems that
// must not see its headers.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace base {

// This process's own id, for names that must differ between processes.
uint32_t own_process_id();

// A file read once from its start to its end: opened close-on-exec, with the system told to read
// ahead, and closed when it goes.
class SequentialFile {
public:
    static std::optional<SequentialFile> open(const std::filesystem::path& path);
    SequentialFile(SequentialFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SequentialFile& operator=(SequentialFile&&) = delete;
    ~SequentialFile();
    // Reads up to size bytes into buf, retrying interrupted reads: the bytes read, 0 at the end,
    // or -1 on an error.
    int64_t read(char* buf, size_t size);

private:
    explicit SequentialFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace base
