#include "base/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace base {
namespace {

std::mutex& lock_for(const std::filesystem::path& target) {
    static std::mutex table_lock;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::lock_guard g(table_lock);
    auto& slot = table[std::filesystem::absolute(target).lexically_normal().string()];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

std::string sys_error(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return err(sys_error("cannot open", path));
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        return err(sys_error("cannot read", path));
    }
    return ss.str();
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view tmp_suffix) {
    std::lock_guard g(lock_for(target));
    std::filesystem::path tmp = target;
    tmp += std::string(tmp_suffix);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return err(sys_error("cannot create", tmp));
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            auto e = sys_error("cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return err(e);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        auto e = sys_error("cannot flush", tmp);
        ::unlink(tmp.c_str());
        return err(e);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        auto e = sys_error("cannot replace", target);
        ::unlink(tmp.c_str());
        return err(e);
    }
    return {};
}

}  // namespace base
