#pragma once
// Descriptors a process holds without close-on-exec, as a library might open them (a file and a
// listening socket), and what a started program holds of them: it should hold none.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace win::testing {

class HeldDescriptors {
  public:
    HeldDescriptors()
        : path_(std::filesystem::temp_directory_path() /
                ("vyre-held-" + std::to_string(::getpid()))) {
        file_ = ::open(path_.c_str(), O_RDWR | O_CREAT, 0600);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (file_ < 0 || listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 1) != 0) {
            return;
        }
        for (int fd : {file_, listener_}) {
            planted_.push_back(target("/proc/self/fd/" + std::to_string(fd)));
        }
    }
    ~HeldDescriptors() {
        ::close(file_);
        ::close(listener_);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    HeldDescriptors(const HeldDescriptors&) = delete;

    // Both are open: the check means something.
    bool ready() const { return planted_.size() == 2; }

    // What each descriptor of a process refers to ("/tmp/x", "socket:[123]").
    static std::vector<std::string> targets_of(uint32_t pid) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            out.push_back(target(e.path()));
        }
        return out;
    }
    // The planted descriptors that process holds.
    std::vector<std::string> held_by(uint32_t pid) const {
        std::vector<std::string> out;
        for (const auto& t : targets_of(pid)) {
            if (std::count(planted_.begin(), planted_.end(), t) > 0) {
                out.push_back(t);
            }
        }
        return out;
    }

  private:
    static std::string target(const std::filesystem::path& link) {
        std::error_code ec;
        return std::filesystem::read_symlink(link, ec).string();
    }
    std::filesystem::path path_;
    int file_ = -1;
    int listener_ = -1;
    std::vector<std::string> planted_;
};

}  // namespace win::testing
