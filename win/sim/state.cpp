#include "win/sim/state.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "base/file.h"
#include "win/error.h"
#include "win/sim/sim.h"

namespace win {
namespace {

thread_local uint32_t t_last_error = 0;

}  // namespace

uint32_t last_error() {
    return t_last_error;
}

namespace sim::detail {
namespace {

std::filesystem::path state_path(const std::string& file) {
    return root() / "sim" / file;
}

// flock on a lock file beside the state: the state itself is replaced by rename, which would
// leave a lock on the old file behind. Every holder opens its own descriptor, so threads of one
// process exclude each other as processes do.
class FileLock {
  public:
    explicit FileLock(const std::string& file) {
        auto path = state_path(file + ".lock");
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

base::Json parse_state(const std::string& file) {
    auto text = base::read_file(state_path(file));
    if (!text) {
        return base::Json::object();
    }
    auto json = base::parse_file_json(*text);
    if (!json || !json->is_object()) {
        return base::Json::object();
    }
    return std::move(*json);
}

// Every process keeps the parsed state of each file and parses again only after a change. The
// lock file's first eight bytes count the changes: a writer adds one under the lock, after its
// rename, and a reader compares the count, mapped into its memory, with the one it parsed at.
// Timestamps and inode numbers cannot tell this apart: writes within one clock tick, and a
// renamed-over inode given to the next file, look alike. A new lock file starts its count at a
// random value, so a root made again at the same place never matches an old parse.
struct CachedState {
    std::mutex lock;
    uint64_t* counter = nullptr;  // in the lock file's mapping
    bool parsed = false;
    uint64_t generation = 0;
    std::shared_ptr<const base::Json> json;

    CachedState() = default;
    CachedState(const CachedState&) = delete;
    CachedState& operator=(const CachedState&) = delete;
    ~CachedState() {
        if (counter) {
            ::munmap(counter, sizeof(uint64_t));
        }
    }
    uint64_t count() const { return std::atomic_ref<uint64_t>(*counter).load(); }
    bool fresh() const { return parsed && counter && count() == generation; }
};

// The cache outlives every static and thread-local object of the program: a window or other
// handle destroyed at exit (a static of a test or benchmark, the main thread's locals) still
// reaches the stand-in, so none of this may be destroyed before them. It is never freed.
struct Cache {
    std::mutex lock;  // guards the three below, not the entries
    uint64_t epoch = 0;
    std::filesystem::path root;
    std::map<std::string, std::shared_ptr<CachedState>> entries;
};
Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}
// Counts the clearings of the cache, so that each thread's own short-cut to its entries knows
// when to go.
std::atomic<uint64_t> g_cache_generation{1};

struct LocalEntry {
    uint64_t epoch = 0;
    uint64_t generation = 0;
    std::shared_ptr<CachedState> entry;
    // The state this thread was last handed, and the change count it was parsed at.
    std::shared_ptr<const base::Json> json;
    uint64_t seen = 0;
};
using LocalEntries = std::map<std::string, LocalEntry, std::less<>>;
// Each thread's short-cut, freed when the thread ends. The pointer itself has no destructor, so a
// call made after the owner is gone (the main thread's exit runs thread-local destructors before
// static ones) sees null and takes the shared path.
thread_local LocalEntries* t_entries = nullptr;
struct LocalEntriesOwner {
    LocalEntries entries;
    LocalEntriesOwner() { t_entries = &entries; }
    ~LocalEntriesOwner() { t_entries = nullptr; }
};
// Null once this thread's owner is gone.
LocalEntries* local_entries() {
    static thread_local bool made = false;
    if (!made) {
        made = true;
        static thread_local LocalEntriesOwner owner;
    }
    return t_entries;
}

// A waiter sleeps on the low half of a file's change count. Every process maps the same page of
// the lock file, so a writer's wake reaches the waiters of all of them.
uint32_t* change_word(uint64_t* counter) {
    static_assert(std::endian::native == std::endian::little, "the low half comes first");
    return reinterpret_cast<uint32_t*>(counter);
}

void wake_waiters(uint64_t* counter) {
    if (counter) {
        ::syscall(SYS_futex, change_word(counter), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
}

void clear_cache_locked() {
    // Waiters on the old root's files look again at the new root's. An entry busy on this very
    // thread (a change callback reaching another file) is skipped: its waiters wake by their limit.
    for (auto& [file, entry] : cache().entries) {
        std::unique_lock g(entry->lock, std::try_to_lock);
        if (g.owns_lock()) {
            wake_waiters(entry->counter);
        }
    }
    cache().entries.clear();
    g_cache_generation.fetch_add(1);
}

uint64_t random_start() {
    uint64_t v = 0;
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!::read(fd, &v, sizeof v);
        ::close(fd);
    }
    return v ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Maps the counter of a locked file; the caller holds the lock. Null when the lock file cannot
// hold one (the state is then parsed on every read). The mapping gets a descriptor of its own:
// a mapping keeps its open file alive, and a flock lives as long as the open file does.
uint64_t* map_counter(const std::string& file, int locked_fd) {
    struct stat st {};
    if (locked_fd < 0 || ::fstat(locked_fd, &st) != 0) {
        return nullptr;
    }
    if (st.st_size < static_cast<off_t>(sizeof(uint64_t))) {
        uint64_t start = random_start();
        if (::pwrite(locked_fd, &start, sizeof start, 0) != static_cast<ssize_t>(sizeof start)) {
            return nullptr;
        }
    }
    int fd = ::open(state_path(file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    void* m = ::mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return m == MAP_FAILED ? nullptr : static_cast<uint64_t*>(m);
}

// The cache entry of a file below the current root; entries of another root are dropped (a
// holder keeps its own until it is done).
std::shared_ptr<CachedState> cache_entry(const std::string& file) {
    const uint64_t epoch = root_epoch();
    LocalEntries* local = local_entries();
    if (epoch != 0 && local) {
        auto it = local->find(file);
        if (it != local->end() && it->second.epoch == epoch &&
            it->second.generation == g_cache_generation.load()) {
            return it->second.entry;
        }
    }
    Cache& c = cache();
    std::lock_guard g(c.lock);
    if (epoch == 0) {
        // The root follows the environment, which may change under us.
        auto r = root();
        if (r != c.root || c.epoch != 0) {
            clear_cache_locked();
            c.root = r;
            c.epoch = 0;
        }
    } else if (epoch != c.epoch) {
        clear_cache_locked();
        c.root.clear();
        c.epoch = epoch;
    }
    auto& entry = c.entries[file];
    if (!entry) {
        entry = std::make_shared<CachedState>();
    }
    if (epoch != 0 && local) {
        (*local)[file] = {epoch, g_cache_generation.load(), entry, nullptr, 0};
    }
    return entry;
}

void attach_counter(CachedState& c, const std::string& file, int locked_fd) {
    if (!c.counter) {
        c.counter = map_counter(file, locked_fd);
    }
}

}  // namespace

void forget_state_cache() {
    Cache& c = cache();
    std::lock_guard g(c.lock);
    clear_cache_locked();
    c.root.clear();
    c.epoch = 0;
}

void note_replaced(const std::string& file) {
    auto entry = cache_entry(file);
    auto& c = *entry;
    std::lock_guard g(c.lock);
    FileLock lock(file);
    attach_counter(c, file, lock.fd());
    if (c.counter) {
        std::atomic_ref<uint64_t>(*c.counter).fetch_add(1);
        wake_waiters(c.counter);
    }
    c.parsed = false;
    c.json = nullptr;
}

std::shared_ptr<const base::Json> state_snapshot(const std::string& file) {
    auto entry = cache_entry(file);
    auto& c = *entry;
    // This thread's own copy of the handle needs no lock while nothing was written since.
    LocalEntry* local = nullptr;
    LocalEntries* mine = local_entries();
    if (auto it = mine ? mine->find(file) : LocalEntries::iterator{};
        mine && it != mine->end() && it->second.entry == entry) {
        local = &it->second;
        if (local->json && c.counter && c.count() == local->seen) {
            return local->json;
        }
    }
    std::lock_guard g(c.lock);
    if (!c.fresh()) {
        FileLock lock(file);
        attach_counter(c, file, lock.fd());
        auto json = std::make_shared<const base::Json>(parse_state(file));
        if (!c.counter) {
            return json;
        }
        c.generation = c.count();
        c.json = std::move(json);
        c.parsed = true;
    }
    if (local) {
        local->json = c.json;
        local->seen = c.generation;
    }
    return c.json;
}

base::Json read_state(const std::string& file) {
    return *state_snapshot(file);
}

namespace {
// The entry's counter, mapped on first use; null when the lock file cannot hold one.
uint64_t* attached_counter(CachedState& c, const std::string& file) {
    std::lock_guard g(c.lock);
    if (!c.counter) {
        FileLock lock(file);
        attach_counter(c, file, lock.fd());
    }
    return c.counter;
}
}  // namespace

uint64_t change_count(const std::string& file) {
    auto entry = cache_entry(file);
    uint64_t* counter = attached_counter(*entry, file);
    return counter ? std::atomic_ref<uint64_t>(*counter).load() : 0;
}

void wait_for_change(const std::string& file, uint64_t seen, int64_t ms) {
    auto entry = cache_entry(file);  // keeps the mapping while this waits
    uint64_t* counter = attached_counter(*entry, file);
    if (!counter) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    const auto low = static_cast<uint32_t>(seen);
    if (static_cast<uint32_t>(std::atomic_ref<uint64_t>(*counter).load()) != low) {
        return;
    }
    timespec limit{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    // Woken, timed out, interrupted or already changed: the caller reads again in every case.
    (void)::syscall(SYS_futex, change_word(counter), FUTEX_WAIT, low, &limit, nullptr, 0);
}

bool update_state(const std::string& file, const std::function<bool(base::Json&)>& change) {
    auto entry = cache_entry(file);
    auto& c = *entry;
    std::lock_guard g(c.lock);
    FileLock lock(file);
    attach_counter(c, file, lock.fd());
    auto state = c.fresh() ? base::Json(*c.json) : parse_state(file);
    if (!change(state)) {
        return true;
    }
    // The window list is what the system keeps in memory for the session: it need not outlive a
    // power cut, and a flush for every move, title or show of a window would hold each program's
    // event loop on the disk.
    const std::string text = base::dump_pretty(state);
    const bool ok = (file == k_windows_file ? base::replace_file(state_path(file), text)
                                            : base::write_file_atomic(state_path(file), text))
                        .ok();
    if (!c.counter) {
        return ok;
    }
    // Counted even when the write failed: whatever is on disk now is what the next read parses.
    c.generation = std::atomic_ref<uint64_t>(*c.counter).fetch_add(1) + 1;
    wake_waiters(c.counter);
    c.parsed = ok;
    c.json = ok ? std::make_shared<const base::Json>(std::move(state)) : nullptr;
    return ok;
}

void append_record(const std::string& file, const base::Json& record) {
    FileLock lock(file);
    auto line = base::dump_compact(record) + "\n";
    int fd = ::open(state_path(file).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

std::vector<base::Json> read_records(const std::string& file) {
    FileLock lock(file);
    std::vector<base::Json> out;
    auto text = base::read_file(state_path(file));
    if (!text) {
        return out;
    }
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (auto json = base::parse_file_json(line)) {
            out.push_back(std::move(*json));
        }
    }
    return out;
}

const base::Json& array_of(const base::Json& object, const char* key) {
    static const base::Json& empty =
        *new base::Json(base::Json::array());  // outlives exit-time callers
    if (!object.is_object()) {
        return empty;
    }
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

std::string failure_description(const char* call) {
    auto descriptions =
        read_state(k_machine_file).value("failure_descriptions", base::Json::object());
    return descriptions.is_object() ? descriptions.value(call, "") : "";
}

std::optional<int64_t> take_failure(const std::string& call) {
    std::optional<int64_t> code;
    {
        auto state = state_snapshot(k_machine_file);
        auto f = state->find("failures");
        if (f == state->end() || !f->is_object() || !f->contains(call)) {
            return std::nullopt;
        }
    }
    update_state(k_machine_file, [&](base::Json& s) {
        auto& failures = s["failures"];
        if (!failures.is_object() || !failures.contains(call)) {
            return false;
        }
        auto& entry = failures[call];
        code = entry.value("code", int64_t{0});
        int times = entry.value("times", -1);
        if (times < 0) {
            return false;
        }
        if (times <= 1) {
            failures.erase(call);
        } else {
            entry["times"] = times - 1;
        }
        return true;
    });
    return code;
}

std::optional<uint32_t> failure(const char* call) {
    if (auto code = take_failure(call)) {
        return static_cast<uint32_t>(*code);
    }
    return std::nullopt;
}

void wait_while_held(const char* call) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        {
            auto state = state_snapshot(k_machine_file);
            auto h = state->find("holds");
            if (h == state->end() || !h->is_object() || !h->contains(call)) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void set_last_error(uint32_t code) {
    t_last_error = code;
}

Rect rect_from_json(const base::Json& json) {
    Rect r;
    if (!json.is_array() || json.size() != 4) {
        return r;
    }
    for (const auto& v : json) {
        if (!v.is_number_integer()) {
            return r;
        }
    }
    r.left = json[0].get<int32_t>();
    r.top = json[1].get<int32_t>();
    r.right = json[2].get<int32_t>();
    r.bottom = json[3].get<int32_t>();
    return r;
}

base::Json rect_to_json(const Rect& rect) {
    return base::Json::array({rect.left, rect.top, rect.right, rect.bottom});
}

uint64_t launch_records_stamp() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(state_path(k_launches_file), ec);
    return ec ? 0 : size;
}

uint32_t console_session() {
    return state_snapshot(k_machine_file)->value("console_session", uint32_t{1});
}

std::string machine_user() {
    auto state = read_state(k_machine_file);
    return state.value("domain", "VYRE-PC") + "\\" + state.value("user", "vyre");
}

std::string file_name_of(const std::string& path) {
    auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string upper_ascii(std::string s) {
    for (auto& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::optional<std::filesystem::path> exe_text_path(const std::string& exe) {
    if (auto p = native_path(exe)) {
        return *p;
    }
    if (!exe.empty() && exe[0] == '/') {
        return std::filesystem::path(exe);
    }
    return std::nullopt;
}

}  // namespace sim::detail
}  // namespace win
