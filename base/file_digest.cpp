// A file's SHA-256, read ahead on a thread of its own.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/codec_bytes.h"
#include "base/threads.h"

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
    constexpr size_t k_slots = 8;
    constexpr size_t k_slot_bytes = 1 << 17;
    struct Slot {
        std::unique_ptr<char[]> data = std::make_unique<char[]>(k_slot_bytes);
        size_t size = 0;
    };
    std::array<Slot, k_slots> slots;
    std::mutex lock;
    std::condition_variable changed;
    size_t filled = 0;  // slots the reader has handed over, counted from the start
    size_t hashed = 0;  // slots the hasher has given back
    bool ended = false;
    bool failed = false;
    std::thread reader = start_thread([&] {
        for (;;) {
            {
                std::unique_lock g(lock);
                changed.wait(g, [&] { return filled - hashed < k_slots; });
            }
            Slot& slot = slots[filled % k_slots];
            const ssize_t n = read_some(fd, slot.data.get(), k_slot_bytes);
            {
                std::lock_guard g(lock);
                if (n > 0) {
                    slot.size = static_cast<size_t>(n);
                    ++filled;
                } else {
                    (n == 0 ? ended : failed) = true;
                }
            }
            changed.notify_all();
            if (n <= 0) {
                return;
            }
        }
    });
    Sha256 d;
    bool ok = true;
    for (;;) {
        std::unique_lock g(lock);
        changed.wait(g, [&] { return hashed < filled || ended || failed; });
        if (hashed == filled) {
            ok = !failed;
            break;
        }
        const Slot& slot = slots[hashed % k_slots];
        g.unlock();
        d.add(std::string_view(slot.data.get(), slot.size));
        g.lock();
        ++hashed;
        g.unlock();
        changed.notify_all();
    }
    reader.join();
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return d.hex();
}

}  // namespace base
