#pragma once
// The shell's self-update: the update feed and its check, the download of a newer setup program
// into the update folder, the watch thread and the hand-over to the setup program.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/http.h"
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::account {

inline constexpr std::string_view k_running_version = "0.3.20";

// The feed's answer, and the content of pending.json.
struct Manifest {
    std::string version;
    std::string date;
    std::string title;
    std::string url;
    std::string sha256;
    uint64_t size = 0;
};
const base::codec::Table& codec_table(const Manifest*);

// What the pages are told about an update.
struct UpdateInfo {
    std::string current;
    std::string latest;
    bool newer = false;
    std::string title;
    std::string date;
    uint64_t size = 0;
    bool ready = false;
    // The version whose setup was started once and left the running version in place: put aside,
    // never downloaded or started again. Written only when there is one.
    std::optional<std::string> dropped;
};
const base::codec::Table& codec_table(const UpdateInfo*);

// A verified downloaded update.
struct PendingUpdate {
    Manifest manifest;
    std::filesystem::path setup_file;
};

// Strict: a repeated key, a wrong type or text after the document is refused.
base::Result<Manifest> read_manifest(std::string_view text);
// Compact, in member order.
std::string manifest_to_json(const Manifest& manifest);
std::string update_info_json(const UpdateInfo& info);

std::vector<uint64_t> parse_version(std::string_view text);
bool version_is_newer(std::string_view a, std::string_view b);

std::filesystem::path update_dir();
std::filesystem::path pending_json_path();
std::filesystem::path setup_file_path(std::string_view version);
// The record of a hand-over (the version started and the version that started it), kept until
// the next start shows whether the version changed.
std::filesystem::path handover_json_path();
// The version put aside after a hand-over that changed nothing.
std::filesystem::path dropped_json_path();
std::optional<std::string> dropped_update_version();

// Reads and hashes the setup file again on every call; removes the update folder once the
// pending version is no longer newer than the running one.
std::optional<PendingUpdate> load_pending_update();
std::optional<Manifest> cached_manifest();
UpdateInfo update_info_for(const Manifest& manifest);

// The update site: the build's address, or $VYRE_UPDATE_BASE_URL (https, or http to this
// machine), without a trailing slash. Its authority is trusted as for every request
// ($VYRE_CA_FILE, base/http.h).
std::string update_base_url();
// A request carrying the shell's user agent and the time-out on each of its bounds.
base::Result<base::http::Request> build_update_client(int64_t timeout_secs);
base::Result<UpdateInfo> check_for_update();

// Where the updater's events go and how it ends the shell.
struct UpdateHost {
    std::function<void(const std::string& event, std::string payload_json)> emit;
    std::function<void(int code)> quit;
};
UpdateHost update_host(fw::App& app);

// Progress events of a download: one when more than 150 ms have passed on the timer service's
// clock since the last (the first: since the download began).
class ProgressGate {
  public:
    explicit ProgressGate(int64_t start_ms) : last_(start_ms) {}
    bool due(int64_t now_ms);

  private:
    int64_t last_;
};

// Taken by an exchange; the taker alone downloads.
std::atomic<bool>& download_busy();
base::Status download_update(const UpdateHost& host);
// Starts quit(0) 700 ms from now on the timer service.
void spawn_delayed_quit(const UpdateHost& host);
base::Status update_install(const UpdateHost& host);

namespace test_hooks {
// Forgets this process's own hand-over, as a new start of the shell would.
void forget_own_hand_over();
}  // namespace test_hooks

// Four minutes without input, counted in the tick count's wrapping 32-bit arithmetic.
bool user_away(std::optional<uint32_t> last_input_tick, uint32_t now_tick);

// What one watch thread reaches; the running shell's in update_watch_thread.
struct WatchOps {
    std::function<bool()> manual_updates;
    std::function<base::Result<UpdateInfo>()> check;
    std::function<base::Status()> download;
    // The user is away and not busy.
    std::function<bool()> away;
    std::function<bool()> pending_waits;
    std::function<bool()> launch;
    std::function<void(const std::string& event, std::string payload_json)> emit;
    std::function<void(std::string_view text)> log;
    std::function<void()> delayed_quit;
    // Set to end the loop after its current sleep.
    const std::atomic<bool>* stop = nullptr;
};
// Sleeps on the timer service's clock: 45 s, then a pass a minute, the feed every six hours (one
// hour after a failed download). Returns after the hand-over or when stopped.
void run_update_watch(const WatchOps& ops);
base::Status update_watch_thread(fw::App& app);

// Registers update_check, update_status and update_install; quit is the shell's way out.
base::Status register_update_owners(void (*quit)(fw::App& app, int code));

}  // namespace shell::account
