/*
 * Keeps the lock-screen picture as base64 in a state file and imitates the asynchronous calls that
 * read and replace it. Work goes through start(), which runs it at once or queues it while
 * operations are held, and its result lands in a state shared with the AsyncOperation given to the
 * caller. A stream is opened first, then loaded, and gives bytes only once that load has finished
 * with success. The functions in sim set the picture directly, hold operations and complete the
 * held ones.
 */
#include "win/lockscreen.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "base/codec_bytes.h"
#include "base/json.h"
#include "win/error.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"
#include "win/wallpaper.h"

namespace win {

namespace {

using base::Json;
using sim::detail::read_state;
using sim::detail::take_failure;
using sim::detail::update_state;

constexpr const char* k_lock_file = "lockscreen.json";
// Windows' own picture until a test or the shell gives another one.
constexpr const char* k_default_picture = "stand-in lock-screen picture";
constexpr int32_t k_e_illegal_method_call = static_cast<int32_t>(0x8000000E);
constexpr int32_t k_e_accessdenied = static_cast<int32_t>(0x80070005);

std::optional<int32_t> runtime_failure(const char* call) {
    if (auto code = take_failure(call)) {
        return hresult_from_win32(*code);
    }
    return std::nullopt;
}

std::optional<std::string> file_bytes(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    // An empty file inserts no characters, which sets failbit on out, but str() still gives an
    // empty string: the result is an empty picture, not a missing file.
    out << in.rdbuf();
    return std::move(out).str();
}

// The operations this process keeps running while they are held.
struct Pending {
    // Guards hold and queue. Work and handlers run with it released, so they may start further
    // operations.
    std::mutex lock;
    bool hold = false;
    std::deque<std::pair<std::shared_ptr<AsyncOperation::State>, std::function<int32_t()>>> queue;
};

Pending& pending() {
    static Pending p;
    return p;
}

}  // namespace

struct AsyncOperation::State {
    std::mutex lock;
    bool done = false;
    int32_t hr = k_s_ok;
    std::vector<std::function<void()>> handlers;

    // The handlers are moved out under the lock and run after it is released, so a handler may
    // call completed, results or on_completed on the same operation without deadlocking.
    void finish(int32_t result) {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard guard(lock);
            done = true;
            hr = result;
            run.swap(handlers);
        }
        for (auto& h : run) {
            h();
        }
    }
};

namespace {

// Runs the work now, or later when operations are held; the operation finishes with its result.
std::shared_ptr<AsyncOperation::State> start(std::function<int32_t()> work) {
    auto state = std::make_shared<AsyncOperation::State>();
    {
        std::lock_guard guard(pending().lock);
        if (pending().hold) {
            pending().queue.emplace_back(state, std::move(work));
            return state;
        }
    }
    // Runs on the calling thread, so the operation is already complete when the caller gets it and
    // a handler added afterwards runs at once.
    state->finish(work());
    return state;
}

// A picture that is absent, not text or not valid base64 gives the default one.
std::string current_picture() {
    const auto s = read_state(k_lock_file);
    if (auto it = s.find("picture"); it != s.end() && it->is_string()) {
        if (auto bytes = base::base64_decode(it->get<std::string>())) {
            return *bytes;
        }
    }
    return k_default_picture;
}

}  // namespace

AsyncOperation::AsyncOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}

bool AsyncOperation::completed() const {
    std::lock_guard guard(state_->lock);
    return state_->done;
}

// The test of done and the push share the lock that finish() takes. A handler is therefore either
// in the list finish() swaps out or runs here on the calling thread, and is never lost between the
// two.
void AsyncOperation::on_completed(std::function<void()> handler) {
    {
        std::lock_guard guard(state_->lock);
        if (!state_->done) {
            state_->handlers.push_back(std::move(handler));
            return;
        }
    }
    handler();
}

// Does not wait: asking before completion is itself the error.
int32_t AsyncOperation::results() const {
    std::lock_guard guard(state_->lock);
    return state_->done ? state_->hr : k_e_illegal_method_call;
}

int32_t LockScreenImageStream::open(std::optional<LockScreenImageStream>& out) {
    if (auto hr = runtime_failure("LockScreen.GetImageStream")) {
        return *hr;
    }
    // Only an open that gets past the failure check is counted.
    update_state(k_lock_file, [](Json& s) {
        s["reads"] = s.value("reads", 0) + 1;
        return true;
    });
    out = LockScreenImageStream(current_picture());
    return k_s_ok;
}

int32_t LockScreenImageStream::load(uint32_t count, std::optional<AsyncOperation>& out) {
    if (auto hr = runtime_failure("DataReader.LoadAsync")) {
        return *hr;
    }
    // The size is copied into the work, which may run after this stream is gone. With 10 bytes, a
    // load of 10 succeeds and a load of 11 finishes with k_e_invalidarg.
    const uint64_t have = bytes_.size();
    load_ = start([count, have]() { return count <= have ? k_s_ok : k_e_invalidarg; });
    out = AsyncOperation(load_);
    return k_s_ok;
}

int32_t LockScreenImageStream::read_bytes(uint32_t count, std::string& out) {
    if (auto hr = runtime_failure("DataReader.ReadBytes")) {
        return *hr;
    }
    // A load still held also ends here, because results() then gives an error and not k_s_ok.
    if (!load_ || AsyncOperation(load_).results() != k_s_ok || count > bytes_.size()) {
        return k_e_illegal_method_call;
    }
    out = bytes_.substr(0, count);
    return k_s_ok;
}

int32_t storage_file_from_path(const std::string& path, std::optional<AsyncOperation>& out) {
    if (auto hr = runtime_failure("StorageFile.GetFileFromPathAsync")) {
        return *hr;
    }
    // The path is captured by value since held work outlives this call. A missing file shows in
    // the operation's result, while the call itself returns k_s_ok.
    out = AsyncOperation(start([path]() {
        return file_bytes(path) ? k_s_ok : hresult_from_win32(k_error_file_not_found);
    }));
    return k_s_ok;
}

int32_t lock_screen_set_image_file(const std::string& path, std::optional<AsyncOperation>& out) {
    if (auto hr = runtime_failure("LockScreen.SetImageFileAsync")) {
        return *hr;
    }
    out = AsyncOperation(start([path]() {
        // Read when the work runs, so spotlight turned on while the operation is held still denies
        // it.
        if (read_state(k_lock_file).value("spotlight", false)) {
            return k_e_accessdenied;
        }
        auto bytes = file_bytes(path);
        if (!bytes) {
            return hresult_from_win32(k_error_file_not_found);
        }
        update_state(k_lock_file, [&](Json& s) {
            s["picture"] = base::base64_encode(*bytes);
            s["file"] = path;
            return true;
        });
        return k_s_ok;
    }));
    return k_s_ok;
}

namespace sim {

// Leaves "file" as it was, so lock_screen_file still names the last file set through
// lock_screen_set_image_file.
void set_lock_screen_picture(const std::string& bytes) {
    update_state(k_lock_file, [&](Json& s) {
        s["picture"] = base::base64_encode(bytes);
        return true;
    });
}

std::string lock_screen_picture() {
    return current_picture();
}

void set_lock_screen_spotlight(bool on) {
    update_state(k_lock_file, [&](Json& s) {
        s["spotlight"] = on;
        return true;
    });
}

std::optional<std::string> lock_screen_file() {
    const auto s = read_state(k_lock_file);
    if (auto it = s.find("file"); it != s.end() && it->is_string()) {
        return it->get<std::string>();
    }
    return std::nullopt;
}

// Lifting the hold does not run what is queued; that takes complete_lock_screen_operations.
void hold_lock_screen_operations(bool hold) {
    std::lock_guard guard(pending().lock);
    pending().hold = hold;
}

size_t pending_lock_screen_operations() {
    std::lock_guard guard(pending().lock);
    return pending().queue.size();
}

void complete_lock_screen_operations() {
    decltype(Pending::queue) queue;
    {
        std::lock_guard guard(pending().lock);
        // Emptying the queue first lets the work run unlocked. An operation started meanwhile
        // under a hold waits for the next call.
        queue.swap(pending().queue);
    }
    for (auto& [state, work] : queue) {
        state->finish(work());
    }
}

size_t lock_screen_stream_reads() {
    return read_state(k_lock_file).value("reads", size_t{0});
}

}  // namespace sim

}  // namespace win
