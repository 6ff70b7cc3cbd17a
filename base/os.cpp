#include "base/os.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

uint32_t own_process_id() { return static_cast<uint32_t>(::getpid()); }

std::optional<SequentialFile> SequentialFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return SequentialFile(fd);
}

SequentialFile::~SequentialFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int64_t SequentialFile::read(char* buf, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buf, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

}  // namespace base
