#include "win/events.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "win/error.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// An event is a FIFO below the root, one file per name: the creator holds it open for reading
// and writing (so a wait never sees an end of file), a setter writes one byte into it.
namespace win {
namespace {

std::filesystem::path event_file(const std::string& name) {
    std::string file;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        file += plain ? c : '_';
    }
    return sim::root() / "sim" / "events" / file;
}

}  // namespace

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : name_(std::move(other.name_)), fd_(other.fd_) {
    other.fd_ = -1;
}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        NamedEvent old(std::move(*this));
        name_ = std::move(other.name_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

NamedEvent::~NamedEvent() {
    if (fd_ >= 0) {
        std::error_code ec;
        std::filesystem::remove(event_file(name_), ec);
        ::close(fd_);
        fd_ = -1;
    }
}

bool NamedEvent::wait(uint32_t timeout_ms) const {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left < 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // Once set, the event stays set: the byte is left in the FIFO.
        return r > 0 && (p.revents & POLLIN) != 0;
    }
}

std::optional<NamedEvent> create_named_event(const std::string& name) {
    if (auto code = sim::detail::take_failure("CreateEventW")) {
        sim::detail::set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    const auto file = event_file(name);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Windows drops an event with its last handle; a file left by a process that died is stale.
    std::filesystem::remove(file, ec);
    if (::mkfifo(file.c_str(), 0600) != 0) {
        sim::detail::set_last_error(k_error_access_denied);
        return std::nullopt;
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::filesystem::remove(file, ec);
        sim::detail::set_last_error(k_error_access_denied);
        return std::nullopt;
    }
    return NamedEvent(name, fd);
}

bool set_named_event(const std::string& name) {
    if (auto code = sim::detail::take_failure("OpenEventW")) {
        sim::detail::set_last_error(static_cast<uint32_t>(*code));
        return false;
    }
    const int fd = ::open(event_file(name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        sim::detail::set_last_error(k_error_file_not_found);
        return false;
    }
    const char one = 1;
    ssize_t n;
    do {
        n = ::write(fd, &one, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // A full FIFO was set long before.
    return n == 1 || errno == EAGAIN;
}

}  // namespace win
