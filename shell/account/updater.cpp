// The self-update. The feed is small and read whole; the setup program streams through the
// digest into its part file, so memory stays flat whatever its size, and only a verified file
// ever takes the setup name and gets a pending.json.
#include "shell/account/updater.h"
#include "base/given.h"
#include "base/utf.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "framework/app.h"
#include "shell/account/account.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/services/busy.h"
#include "shell/settings/store.h"
#include "win/idle.h"
#include "win/processes.h"

#ifndef VYRE_UPDATE_BASE_URL
// A build may define its own address; update_base_url() can still replace it at run time from the
// environment variable of the same name.
#define VYRE_UPDATE_BASE_URL "https://get.vyreshell.app"
#endif

namespace shell::account {
namespace {

constexpr int64_t k_progress_gap_ms = 150;
// Four minutes without input, in milliseconds like the system tick count it is compared with.
constexpr uint32_t k_away_ms = 240000;

constexpr std::string_view k_unreadable =
    "The update information couldn't be read. Try again later.";
constexpr std::string_view k_looks_wrong = "The update information looks wrong, so it was ignored.";
constexpr std::string_view k_setup_failed =
    "Setup couldn't start. Try again, or download Vyreshell from your receipt email.";
constexpr std::string_view k_install_under_way =
    "The update is already being installed. Vyreshell closes in a moment.";

std::string dropped_text(std::string_view version) {
    return "The update to " + std::string(version) +
           " didn't install the last time, so it won't be tried again.";
}

// The two sides are not interchangeable: the expected digest may have outer spaces and capital
// letters, while the computed one must already be lowercase hex. A different length is a mismatch.
bool digests_match(std::string_view computed_hex, std::string_view expected) {
    expected = base::trim_ascii_space(expected);
    if (expected.size() != computed_hex.size()) {
        return false;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        char c = expected[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != computed_hex[i]) {
            return false;
        }
    }
    return true;
}

// The download's digest runs on a thread of its own, a few blocks behind the network, so that
// receiving and hashing overlap. At most k_blocks blocks are in flight: memory stays flat.
class BackgroundDigest {
  public:
    BackgroundDigest() : worker_(base::start_thread([this] { run(); })) {}
    // Joins the worker on every way out of the download, including early error returns; destroying
    // a thread that is still joinable would end the process.
    ~BackgroundDigest() { finish(); }
    // Cuts the bytes into full blocks and keeps the remainder: a piece of 2.5 MiB on an empty
    // buffer hands over two blocks and leaves half a one. Only the calling thread touches
    // filling_, so it needs no lock. Nothing may be added after hex(), since no worker is left to
    // take it.
    void add(std::string_view bytes) {
        while (!bytes.empty()) {
            const size_t n = std::min(bytes.size(), k_block - filling_.size());
            filling_.append(bytes.data(), n);
            bytes.remove_prefix(n);
            if (filling_.size() == k_block) {
                hand_over();
            }
        }
    }
    // Waits until everything added has been hashed. The result is read without the lock because
    // the join comes after the worker's last write; a second call returns the same text.
    std::string hex() {
        finish();
        return result_;
    }

  private:
    static constexpr size_t k_block = 1 << 20;
    // Beside the four queued blocks, one may be filling and one being hashed, so about 6 MiB is
    // the most held at a time.
    static constexpr size_t k_blocks = 4;

    void hand_over() {
        std::unique_lock l(lock_);
        // When hashing falls behind, this blocks the caller and so slows the receiving side
        // instead of letting the queue grow.
        room_.wait(l, [&] { return queue_.size() < k_blocks; });
        queue_.push_back(std::move(filling_));
        // A moved-from string has no specified content, so it is replaced, and the full size is
        // reserved at once to avoid repeated growth.
        filling_ = std::string();
        filling_.reserve(k_block);
        ready_.notify_one();
    }
    void finish() {
        // Makes a second call harmless: hex() finishes first and the destructor finishes again.
        if (!worker_.joinable()) {
            return;
        }
        // The last, partly filled block has to be queued before done_ is set, as the worker stops
        // once it sees done_ with an empty queue.
        if (!filling_.empty()) {
            hand_over();
        }
        {
            // Set under the lock, so the change can't slip in between the worker's test of the
            // condition and its going to sleep, which would lose the wake-up.
            std::lock_guard g(lock_);
            done_ = true;
        }
        ready_.notify_one();
        worker_.join();
    }
    void run() {
        base::Sha256 d;
        for (;;) {
            std::string block;
            {
                std::unique_lock l(lock_);
                ready_.wait(l, [&] { return !queue_.empty() || done_; });
                // An empty queue here means done_ is set. Blocks still queued at that point are
                // hashed first, in the order they came.
                if (queue_.empty()) {
                    break;
                }
                block = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            // Hashing runs outside the lock, so the receiving thread can queue further blocks
            // meanwhile.
            d.add(block);
        }
        result_ = d.hex();
    }

    std::string filling_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<std::string> queue_;
    bool done_ = false;
    std::string result_;
    // Declared last so that it is constructed last: the thread starts in the constructor and uses
    // the lock, the conditions and the queue at once.
    std::thread worker_;
};

std::mutex g_latest_lock;
// The manifest of the last check that passed, kept in memory for this run only. Read and written
// under g_latest_lock.
std::optional<Manifest> g_latest;

using Quit = void (*)(fw::App&, int);
// Allocated and never freed, so it remains usable while other static objects are being destroyed
// at exit.
base::Given<Quit>& given_quit() {
    static base::Given<Quit>& given = *new base::Given<Quit>(nullptr);
    return given;
}

// Reduces the base address to its host for an error message: scheme, path, user part and port are
// cut off in that order. The path goes before the search for "@", so an "@" inside the path
// doesn't count.
std::string update_host_name(const std::string& base) {
    std::string_view rest = base;
    if (auto scheme = rest.find("://"); scheme != rest.npos) {
        rest.remove_prefix(scheme + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != rest.npos) {
        rest.remove_prefix(at + 1);
    }
    // A bracketed IPv6 host has colons of its own, so it is cut at the closing bracket and not at
    // the first colon. Without a closing bracket, npos + 1 is 0 and the name comes out empty.
    if (!rest.empty() && rest.front() == '[') {
        return std::string(rest.substr(0, rest.find(']') + 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

std::string os_text(int error_number) {
    return base::os_error_text(error_number);
}

}  // namespace

// Creates the folder on every call, which matters because load_pending_update() may remove all of
// it. An error is not reported here; it shows when a file in the folder is opened.
std::filesystem::path update_dir() {
    auto dir = platform::data_subdir("state") / "update";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path pending_json_path() {
    return update_dir() / "pending.json";
}

std::filesystem::path setup_file_path(std::string_view version) {
    std::string name = "Vyreshell-Setup-";
    // The version comes from the feed, so only ASCII letters, digits and dots reach the file name:
    // "1.2/../3" becomes "1.2..3", with no separator left.
    for (char c : version) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.') {
            name += c;
        }
    }
    return update_dir() / (name + ".exe");
}

std::filesystem::path handover_json_path() {
    return update_dir() / "handover.json";
}

// Holds one version only; dropping another replaces it.
std::filesystem::path dropped_json_path() {
    return update_dir() / "dropped.json";
}

namespace {

// This process's hand-over: set once its setup program was started. The shell quits right after,
// so it is never cleared; a second start of a setup into the same folder is refused meanwhile.
std::atomic<bool> g_handing_over{false};

// A small record of ours in the update folder: {"version": ..., "from": ...}.
std::optional<base::Json> read_update_note(const std::filesystem::path& path) {
    auto text = base::read_regular_file(path, 4096);
    if (!text) {
        return std::nullopt;
    }
    auto v = base::parse_file_json(*text);
    // Callers rely on "version" being a string here and read it without a further check; "from"
    // may be missing.
    if (!v || !v->is_object() || !base::member_or_null(*v, "version").is_string()) {
        return std::nullopt;
    }
    return v;
}

// The pending version was started by an earlier run of this same version, which is running
// again: the setup changed nothing, and starting it at every start would never end.
bool handed_over_before(const std::string& version) {
    // While this process is handing over, the note is its own and says nothing yet about how the
    // setup ended.
    if (g_handing_over.load()) {
        return false;
    }
    auto note = read_update_note(handover_json_path());
    // For example, 1.4 is running and the note says version 1.5 from 1.4: the setup for 1.5 was
    // started and 1.4 is still here. Had it worked, the running version would differ from "from".
    return note && (*note)["version"] == version &&
           base::member_or_null(*note, "from") == std::string(k_running_version);
}

// Removes the download and its notes, then records the version so that download_update() refuses
// to fetch it again. Other versions are not affected. File errors are ignored, so dropping is best
// effort.
void drop_pending_update(const std::string& version) {
    std::error_code ec;
    std::filesystem::remove(pending_json_path(), ec);
    std::filesystem::remove(setup_file_path(version), ec);
    std::filesystem::remove(handover_json_path(), ec);
    (void)base::write_file_atomic(
        dropped_json_path(),
        base::dump_compact(base::Json{{"version", version}, {"from", k_running_version}}));
    platform::write_log("updater", "dropped " + version + ": its setup left " +
                                       std::string(k_running_version) + " in place");
}

}  // namespace

std::optional<std::string> dropped_update_version() {
    auto note = read_update_note(dropped_json_path());
    if (!note) {
        return std::nullopt;
    }
    return (*note)["version"].get<std::string>();
}

// More than a read: it clears out an outdated update and drops one whose setup changed nothing. It
// also hashes the whole setup file each time, so calls cost time in proportion to its size. A
// result means the file matched its digest during this call.
std::optional<PendingUpdate> load_pending_update() {
    auto text = base::read_regular_file(pending_json_path(), 1u << 20);
    if (!text) {
        return std::nullopt;
    }
    auto manifest = read_manifest(*text);
    if (!manifest) {
        return std::nullopt;
    }
    // The running version has caught up with the pending one or passed it, so the whole folder
    // goes, including the hand-over and dropped notes.
    if (!version_is_newer(manifest->version, k_running_version)) {
        std::error_code ec;
        std::filesystem::remove_all(update_dir(), ec);
        return std::nullopt;
    }
    auto setup = setup_file_path(manifest->version);
    auto digest = base::file_sha256_hex(setup);
    // A missing or altered setup file counts as no pending update. Nothing is deleted here; a new
    // download replaces the file by its rename.
    if (!digest || !digests_match(*digest, manifest->sha256)) {
        return std::nullopt;
    }
    if (handed_over_before(manifest->version)) {
        drop_pending_update(manifest->version);
        return std::nullopt;
    }
    return PendingUpdate{std::move(*manifest), std::move(setup)};
}

std::optional<Manifest> cached_manifest() {
    std::lock_guard g(g_latest_lock);
    return g_latest;
}

namespace {

// Leaves "ready" for the caller, which spares download_update() a second hashing of a file it has
// just verified.
UpdateInfo update_info_for_without_pending(const Manifest& m) {
    UpdateInfo info;
    info.current = std::string(k_running_version);
    info.latest = m.version;
    info.newer = version_is_newer(m.version, k_running_version);
    info.title = m.title;
    info.date = m.date;
    info.size = m.size;
    info.dropped = dropped_update_version();
    return info;
}

}  // namespace

UpdateInfo update_info_for(const Manifest& m) {
    UpdateInfo info = update_info_for_without_pending(m);
    auto pending = load_pending_update();
    // A pending update of another version doesn't count: with 1.5 on disk and 1.6 in the feed, 1.6
    // is not ready.
    info.ready = pending && pending->manifest.version == m.version;
    return info;
}

std::string update_base_url() {
    std::string url = VYRE_UPDATE_BASE_URL;
    if (const char* env = std::getenv("VYRE_UPDATE_BASE_URL");
        env && *env && base::http::address_allowed(env)) {
        url = env;
    }
    // Trailing slashes go because check_for_update() appends its own, both for the feed path and
    // for the prefix that the download address must have.
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

// The one limit applies separately to connecting, to the headers and to the body: 15 seconds each
// for the feed, 900 for the setup program.
base::Result<base::http::Request> build_update_client(int64_t timeout_secs) {
    base::http::Request r;
    r.user_agent = "Vyreshell/" + std::string(k_running_version);
    const int64_t ms = timeout_secs * 1000;
    r.connect_timeout_ms = ms;
    r.headers_timeout_ms = ms;
    r.body_timeout_ms = ms;
    return r;
}

base::Result<UpdateInfo> check_for_update() {
    auto client = build_update_client(15);
    if (!client) {
        return base::err(client.error());
    }
    const std::string base = update_base_url();
    base::http::Request r = std::move(*client);
    r.url = base + "/updates/latest.json";
    // Tells two failures apart: if the body had begun to arrive the server was reached, so the
    // message speaks of unreadable information and not of the connection.
    bool body_started = false;
    r.on_progress = [&](const base::http::Progress&) { body_started = true; };
    auto reply = base::http::fetch(r);
    if (!reply) {
        if (body_started) {
            return base::err(std::string(k_unreadable));
        }
        return base::err("Couldn't reach " + update_host_name(base) +
                         ". Check your internet connection.");
    }
    if (!reply->ok()) {
        return base::err("The update server answered " + std::to_string(reply->status) +
                         ". Try again later.");
    }
    auto manifest = read_manifest(reply->body);
    if (!manifest) {
        return base::err(std::string(k_unreadable));
    }
    // The download must come from under the base address. The slash belongs to the prefix, or a
    // longer host name that merely begins with the same text would match. The digest must have the
    // 64 hex characters of a SHA-256.
    const std::string prefix = base + "/";
    if (manifest->version.empty() || manifest->url.compare(0, prefix.size(), prefix) != 0 ||
        manifest->sha256.size() != 64) {
        return base::err(std::string(k_looks_wrong));
    }
    // Computed before the manifest is moved into the cache, and outside the lock, because it may
    // hash a large file.
    UpdateInfo info = update_info_for(*manifest);
    {
        std::lock_guard g(g_latest_lock);
        g_latest = std::move(*manifest);
    }
    return info;
}

// Both callbacks refer to the app, so it must outlive this host and its copies, including the one
// held by a delayed quit.
UpdateHost update_host(fw::App& app) {
    UpdateHost host;
    host.emit = [&app](const std::string& event, std::string payload) {
        app.emit_json_text(event, std::move(payload));
    };
    host.quit = [&app](int code) {
        if (const Quit quit = given_quit().get()) {
            quit(app, code);
        }
    };
    return host;
}

// The gap must be exceeded, not just reached: after an event at 1000 the next is due at 1151, not
// at 1150. A refused call leaves last_ alone, so frequent calls can't put the next event off.
bool ProgressGate::due(int64_t now_ms) {
    if (now_ms - last_ <= k_progress_gap_ms) {
        return false;
    }
    last_ = now_ms;
    return true;
}

// One flag for the whole process, shared by update_install() and the background watch. Whoever
// gets false back from exchange(true) owns the download and must clear the flag.
std::atomic<bool>& download_busy() {
    static std::atomic<bool> busy{false};
    return busy;
}

// Downloads the version found by the last check, so a check has to come first. The caller must
// hold download_busy(), as two downloads would write the same part file. Success also covers
// having nothing to do: the version isn't newer, or it is already here and verified.
base::Status download_update(const UpdateHost& host) {
    auto cached = cached_manifest();
    if (!cached) {
        return base::err("No update found yet.");
    }
    const Manifest m = std::move(*cached);
    if (!version_is_newer(m.version, k_running_version)) {
        return {};
    }
    if (auto pending = load_pending_update(); pending && pending->manifest.version == m.version) {
        return {};
    }
    // An empty optional never equals a string, so without a dropped note this test doesn't hold.
    if (dropped_update_version() == m.version) {
        return base::err(dropped_text(m.version));
    }
    auto client = build_update_client(900);
    if (!client) {
        return base::err(client.error());
    }
    base::http::Request r = std::move(*client);
    r.url = m.url;

    const auto setup = setup_file_path(m.version);
    auto part = setup;
    // Replaces only the final ".exe", so the dots inside the version stay.
    part.replace_extension("part");
    // Closes the file on every early return; with a null pointer the deleter isn't called.
    std::unique_ptr<FILE, decltype(&std::fclose)> out(nullptr, std::fclose);
    // Keeps a disk error apart from the failed fetch that it causes, so that the user is told
    // about the disk and not about the connection.
    std::optional<std::string> file_error;
    auto open_part = [&]() -> bool {
        out.reset(std::fopen(part.c_str(), "wb"));
        if (!out) {
            file_error = os_text(errno);
        }
        return out != nullptr;
    };

    BackgroundDigest digest;
    bool body_started = false;
    r.on_data = [&](std::string_view piece) -> base::Status {
        // The file is opened with the first piece of data, so a request that never delivers any
        // leaves an existing part file untouched.
        if (!body_started) {
            body_started = true;
            if (!open_part()) {
                return base::err(*file_error);
            }
        }
        digest.add(piece);
        if (std::fwrite(piece.data(), 1, piece.size(), out.get()) != piece.size()) {
            file_error = os_text(errno);
            return base::err(*file_error);
        }
        return {};
    };
    ProgressGate gate(base::clock_ms());
    r.on_progress = [&](const base::http::Progress& p) {
        if (!gate.due(base::clock_ms())) {
            return;
        }
        // The server's own length is preferred; the size from the feed stands in when it is
        // unknown.
        const uint64_t total = p.total ? *p.total : m.size;
        host.emit("update://progress", "{\"done\":" + std::to_string(p.received) +
                                           ",\"total\":" + std::to_string(total) + "}");
    };

    auto reply = base::http::fetch(r);
    // Tested before the reply, since a failed write also ends the fetch with an error and would
    // otherwise be reported as an interrupted download.
    if (file_error) {
        return base::err(*file_error);
    }
    if (!reply) {
        if (body_started) {
            return base::err("The download was interrupted. It will try again later.");
        }
        return base::err("The download didn't start. Check your internet connection.");
    }
    if (!reply->ok()) {
        return base::err("The download failed (" + std::to_string(reply->status) + ").");
    }
    // A good reply with an empty body never opened the file. It is created here, so the digest
    // check decides on it like on any other.
    if (!out && !open_part()) {
        return base::err(*file_error);
    }
    // Closing flushes the last buffered bytes and can fail, for instance on a full disk, so its
    // result counts. release() keeps the deleter from closing the file a second time.
    if (std::fclose(out.release()) != 0) {
        return base::err(os_text(errno));
    }
    if (!digests_match(digest.hex(), m.sha256)) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        return base::err(
            "The downloaded file didn't match, so it was deleted. It will try again later.");
    }
    std::error_code ec;
    // The rename comes before pending.json, so a crash in between leaves a setup file without a
    // record and not a record without its file.
    std::filesystem::rename(part, setup, ec);
    if (ec) {
        return base::err(os_text(ec.value()));
    }
    // The full manifest is stored, digest included, so that a later start can verify the setup
    // file again without the network.
    if (auto written = base::write_file_atomic(pending_json_path(), manifest_to_json(m));
        !written) {
        return written;
    }
    platform::write_log("updater", "downloaded " + m.version);
    // Just verified and recorded: the pending update is this one, without hashing it again.
    UpdateInfo ready = update_info_for_without_pending(m);
    ready.ready = true;
    host.emit("update://ready", update_info_json(ready));
    return {};
}

// False covers three cases: a setup was already started, nothing usable is pending, or the setup
// didn't start. After true the caller has to see to quitting.
base::Result<bool> launch_pending_update() {
    if (g_handing_over.load()) {
        return false;
    }
    auto pending = load_pending_update();
    if (!pending) {
        return false;
    }
    platform::write_log("updater", "installing " + pending->manifest.version);
    // Written first: the next start must know this version was tried, however this one ends.
    const base::Json note{{"version", pending->manifest.version}, {"from", k_running_version}};
    (void)base::write_file_atomic(handover_json_path(), base::dump_compact(note));
    auto started =
        win::create_process(pending->setup_file.string(),
                            {"--update", "--wait", std::to_string(win::current_pid())}, 0);
    if (!started.ok()) {
        std::error_code ec;
        // The note has to go when the setup never ran. Otherwise the next load_pending_update()
        // would take it for a setup that changed nothing and drop the version.
        std::filesystem::remove(handover_json_path(), ec);
        return false;
    }
    // Set only after a successful start, so a failed one can be tried again in this run.
    g_handing_over.store(true);
    return true;
}

namespace test_hooks {
// Lets a test act as the next start of the program within one process.
void forget_own_hand_over() {
    g_handing_over.store(false);
}
}  // namespace test_hooks

void spawn_delayed_quit(const UpdateHost& host) {
    // Copies the callback, since the host may be gone when the 700 ms are over; the caller returns
    // its answer in the meantime.
    base::run_after(700, [quit = host.quit] { quit(0); });
}

// Does whatever is still missing on the way to an install: check, download, start the setup, then
// schedule the quit. An update already verified on disk skips the first two, and a manifest cached
// by an earlier check skips the check.
base::Status update_install(const UpdateHost& host) {
    if (g_handing_over.load()) {
        return base::err(std::string(k_install_under_way));
    }
    auto& busy = download_busy();
    if (busy.exchange(true)) {
        return base::err("The update is already downloading.");
    }
    // Gives the busy flag back on every return below. It is created only after the flag was
    // claimed, so a refused call can't clear another caller's claim.
    struct Clear {
        std::atomic<bool>& flag;
        ~Clear() { flag.store(false); }
    } clear{busy};

    if (!load_pending_update()) {
        if (!cached_manifest()) {
            if (auto checked = check_for_update(); !checked) {
                return base::err(checked.error());
            }
        }
        // Nothing to download is no setup failure: the running version is the newest.
        if (auto latest = cached_manifest();
            latest && !version_is_newer(latest->version, k_running_version)) {
            return base::err("Vyreshell is already up to date.");
        }
        if (auto downloaded = download_update(host); !downloaded) {
            return downloaded;
        }
    }
    auto launched = launch_pending_update();
    if (!launched.ok() || !*launched) {
        return base::err(std::string(k_setup_failed));
    }
    spawn_delayed_quit(host);
    return {};
}

// Unsigned subtraction stays right when the 32-bit tick count wraps: a last input at 4294967000
// and a present tick of 239704 are 240000 ms apart, which counts as away. An unknown last input
// counts as present.
bool user_away(std::optional<uint32_t> last_input_tick, uint32_t now_tick) {
    return last_input_tick && static_cast<uint32_t>(now_tick - *last_input_tick) >= k_away_ms;
}

// Waits 45 seconds, then makes a pass each minute until stopped or until a setup was started. The
// feed is asked at the first pass and then every six hours; a failed download brings the next
// check forward to one hour.
void run_update_watch(const WatchOps& ops) {
    auto stopped = [&] { return ops.stop && ops.stop->load(); };
    base::sleep_on_clock(45000);
    int64_t next_check = base::clock_ms();
    while (!stopped()) {
        // Read anew each pass, so a changed setting takes effect at the next one. With manual
        // updates a new version is still announced, but neither downloaded nor installed here.
        const bool manual = ops.manual_updates();
        if (base::clock_ms() >= next_check) {
            next_check = base::clock_ms() + 21600 * 1000LL;
            auto info = ops.check();
            if (info && info->newer) {
                ops.emit("update://available", update_info_json(*info));
                // The flag is claimed only when updates are automatic, because && stops at the
                // first false. If update_install() holds it, this download is skipped until the
                // next check.
                if (!manual && !download_busy().exchange(true)) {
                    if (auto done = ops.download(); !done) {
                        ops.log(done.error());
                        next_check = base::clock_ms() + 3600 * 1000LL;
                    }
                    download_busy().store(false);
                }
            }
        }
        // The order matters: pending_waits() hashes the setup file, so it runs only once the user
        // is away, and launch() comes last because it starts the setup. This is tested every pass,
        // so an update downloaded in an earlier run is installed too.
        if (!manual && ops.away() && ops.pending_waits() && ops.launch()) {
            ops.delayed_quit();
            return;
        }
        base::sleep_on_clock(60000);
    }
}

base::Status update_watch_thread(fw::App& app) {
    const UpdateHost host = update_host(app);
    WatchOps ops;
    ops.manual_updates = [] { return settings::load_settings().manualUpdates; };
    ops.check = check_for_update;
    ops.download = [host] { return download_update(host); };
    ops.away = [] {
        if (!user_away(win::get_last_input_tick(), win::get_tick_count())) {
            return false;
        }
        auto busy = services::user_busy();
        // If it can't be told whether the user is busy, they count as busy and the install waits.
        return busy.ok() && !*busy;
    };
    ops.pending_waits = [] { return load_pending_update().has_value(); };
    ops.launch = [] {
        auto launched = launch_pending_update();
        return launched.ok() && *launched;
    };
    ops.emit = host.emit;
    ops.log = [](std::string_view text) { platform::write_log("updater", text); };
    ops.delayed_quit = [host] { spawn_delayed_quit(host); };
    run_update_watch(ops);
    return {};
}

namespace {

using commands::Call;
using commands::Reply;

Reply update_check_owner(const Call&) {
    auto info = check_for_update();
    if (!info) {
        return Reply::error(info.error());
    }
    return Reply::json_text(update_info_json(*info));
}

Reply update_status_owner(const Call&) {
    // Answers from memory and disk without asking the feed. The last check comes first because it
    // may know a newer version than the pending one.
    if (auto latest = cached_manifest()) {
        return Reply::json_text(update_info_json(update_info_for(*latest)));
    }
    if (auto pending = load_pending_update()) {
        return Reply::json_text(update_info_json(update_info_for(pending->manifest)));
    }
    // Before this run's first check: what the last start put aside is still the user's to know.
    if (auto dropped = dropped_update_version()) {
        // Only the version is known from the note, so title, date and size keep their defaults.
        UpdateInfo info;
        info.current = std::string(k_running_version);
        info.latest = *dropped;
        info.newer = version_is_newer(*dropped, k_running_version);
        info.dropped = dropped;
        return Reply::json_text(update_info_json(info));
    }
    return {};
}

Reply update_install_owner(const Call& call) {
    if (auto r = update_install(update_host(call.app)); !r) {
        return Reply::error(r.error());
    }
    return {};
}

}  // namespace

base::Status register_update_owners(void (*quit)(fw::App& app, int code)) {
    // Kept with the registered owners: emptying the rows takes it back.
    commands::keep_with_owners(given_quit().give(quit));
    static constexpr std::array<commands::OwnerEntry, 3> k_owners = {{
        {"update_check", update_check_owner},
        {"update_install", update_install_owner},
        {"update_status", update_status_owner},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::account
