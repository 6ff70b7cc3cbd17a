// A file's SHA-256.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/codec_bytes.h"

namespace base {
namespace {

// Reads `fd` to its end into `buf`, retrying interrupted reads; the bytes read, 0 at the end, or
// -1 on an error.
ssize_t read_some(int fd, char* buf, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

}  // namespace

std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Read and hashed in turn on one thread, a block at a time that stays in the core's cache:
    // handed to a thread of its own, each block would be read by the hashing core from another's.
    constexpr size_t k_block = 1 << 17;
    const auto block = std::make_unique<char[]>(k_block);
    Sha256 d;
    ssize_t n = 0;
    while ((n = read_some(fd, block.get(), k_block)) > 0) {
        d.add(std::string_view(block.get(), static_cast<size_t>(n)));
    }
    ::close(fd);
    if (n < 0) {
        return std::nullopt;
    }
    return d.hex();
}

}  // namespace base
