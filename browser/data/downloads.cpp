/*
 * Keeps the download list in memory, mirrors it to downloads.json and sends each published change
 * out as event text. track_download makes an entry for an engine download and hooks callbacks that
 * go through change_download, which edits under the list lock and publishes a copy once the lock
 * is free. Publishing writes the file only for finished states, so progress costs no disk work.
 * The page comes in through download_action, and what steers a running download is posted to the
 * main thread, where the map of engine downloads lives. The list is read from disk on first use.
 */
#include "browser/data/downloads.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>

#include "base/threads.h"
#include "base/time.h"
#include "browser/data/file_store.h"
#include "browser/data/text.h"
#include "browser/state/settings.h"
#include "framework/app.h"
#include "win/shell.h"

namespace browser::data {
namespace {

using base::codec::field;

Dl no_download() {
    return {};
}

// The lock guards both fields. The list runs oldest first: new entries go to the back and the cap
// takes from the front.
struct DownloadState {
    std::mutex lock;
    bool loaded = false;
    std::vector<Dl> list;
};

DownloadState& download_state() {
    static DownloadState s;
    return s;
}

std::atomic<uint64_t> g_counter{0};
// Taken before the list lock where both are needed. Taking them the other way round could deadlock
// with save_downloads.
std::mutex g_downloads_write_lock;
std::mutex g_emit_lock;
std::function<void(const std::string&)> g_emit;

// Main thread only: the engine's downloads still running or paused, by id.
std::map<uint64_t, std::shared_ptr<fw::Download>>& operations() {
    static std::map<uint64_t, std::shared_ptr<fw::Download>> ops;
    return ops;
}

// Download lock held.
void ensure_loaded(DownloadState& s) {
    if (s.loaded) {
        return;
    }
    // Set before the read, so a missing or undecodable file is not tried again on each call; only
    // forget_downloads brings about another read.
    s.loaded = true;
    s.list.clear();
    auto text = read_list_file("downloads");
    if (!text) {
        return;
    }
    if (auto decoded = downloads_from_text(*text)) {
        s.list = std::move(*decoded);
    } else {
        // The list stays empty here and the next save replaces the file, so its content is copied
        // aside first.
        keep_bad_file("downloads");
    }
    // An unfinished entry from the file has no engine download behind it any more, so it could
    // never move on. The change is made in memory and reaches the file with the next save.
    for (Dl& d : s.list) {
        if (is_unfinished(d.state)) {
            d.state = "failed";
        }
    }
}

std::string last_component(const std::string& path) {
    // Trailing separators go first, so "C:\a\b\" gives "b". A path without separators comes back
    // whole, and one made only of separators gives an empty string.
    std::string p = path;
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) {
        p.pop_back();
    }
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// Whether a file or folder of that name stands in the folder, names compared the Windows way.
bool name_taken(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    // The direct check settles the plain case. The scan below also finds names that differ only in
    // case, and an error while listing ends it with the name counted as free.
    if (std::filesystem::exists(folder / name, ec)) {
        return true;
    }
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (win::names_equal_ci(it->path().filename().string(), name)) {
            return true;
        }
    }
    return false;
}

// One argument of a Windows command line, quoted when it holds blanks or quotes.
std::string quote_argument(const std::string& arg) {
    // An empty argument is quoted too, since without the quotes it would vanish from the command
    // line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        return arg;
    }
    std::string out = "\"";
    // Windows reads backslashes specially only in front of a quote, so a run is counted and
    // written once the next character is known. One backslash before a quote becomes three, one
    // before a letter stays one.
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

void control_download(uint64_t id, const std::string& action) {
    auto& ops = operations();
    auto it = ops.find(id);
    // The download may have finished between the page's request and this posted call; its id is
    // then gone and nothing is left to do.
    if (it == ops.end()) {
        return;
    }
    // This copy keeps the download alive through the call below, even if on_state runs meanwhile
    // and erases the map's entry.
    std::shared_ptr<fw::Download> op = it->second;
    // The entry follows what the engine then reports (on_paused_changed, on_state).
    if (action == "resume") {
        op->resume();
    } else if (action == "pause") {
        op->pause();
    } else {
        // Only "cancel" gets here, because download_action posts no words but the three.
        op->cancel();
    }
}

std::string state_word(const fw::DownloadFacts& f) {
    switch (f.state) {
        case fw::DownloadState::Completed:
            return "done";
        case fw::DownloadState::Cancelled:
            return "cancelled";
        case fw::DownloadState::Interrupted:
            // A resumable interruption counts as paused and so as unfinished. The download
            // therefore stays in the operations map, where a later "resume" can find it.
            return f.resumable ? "paused" : "failed";
        case fw::DownloadState::InProgress:
            break;
    }
    return f.paused ? "paused" : "progress";
}

}  // namespace

const base::codec::Table& codec_table(const Dl*) {
    static const base::codec::Table t = base::codec::table<Dl>(
        "Dl", no_download,
        {field<&Dl::id>("id"), field<&Dl::url>("url"), field<&Dl::path>("path"),
         field<&Dl::name>("name"), field<&Dl::received>("received"), field<&Dl::total>("total"),
         field<&Dl::state>("state"), field<&Dl::t>("t")});
    return t;
}

base::Result<std::vector<Dl>> downloads_from_text(std::string_view text) {
    return base::codec::read_list_text<Dl>(text);
}

std::string dl_event_text(const Dl& d) {
    return base::codec::write_text(d, base::codec::Layout::Compact);
}

// The keys are written by hand in alphabetical order, so a new field needs its place here as well
// as in codec_table. An empty list gives "[]".
std::string downloads_file_text(const std::vector<Dl>& list) {
    std::string out = "[";
    for (const Dl& d : list) {
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"id\":" + std::to_string(d.id) + ",\"name\":";
        base::codec::append_json_string(out, d.name);
        out += ",\"path\":";
        base::codec::append_json_string(out, d.path);
        out += ",\"received\":" + std::to_string(d.received) + ",\"state\":";
        base::codec::append_json_string(out, d.state);
        out +=
            ",\"t\":" + std::to_string(d.t) + ",\"total\":" + std::to_string(d.total) + ",\"url\":";
        base::codec::append_json_string(out, d.url);
        out += '}';
    }
    return out + "]";
}

// A word that neither this nor is_finished knows, as a file may hold, falls outside both sets:
// clearing the list drops such an entry, and publishing it does not save.
bool is_unfinished(std::string_view s) {
    return s == "progress" || s == "paused" || s == "asking";
}

bool is_finished(std::string_view s) {
    return s == "done" || s == "failed" || s == "cancelled";
}

void set_download_emitter(std::function<void(const std::string&)> emit) {
    std::lock_guard hold(g_emit_lock);
    g_emit = std::move(emit);
}

uint64_t next_download_id(uint64_t now_ms) {
    // The counter fills the last two digits: at 1000 ms with the counter at 5 the id is 100005. Up
    // to a hundred calls in one millisecond get distinct ids.
    return now_ms * 100 + g_counter.fetch_add(1) % 100;
}

void add_download(Dl entry) {
    DownloadState& s = download_state();
    std::lock_guard hold(s.lock);
    ensure_loaded(s);
    // The oldest entry makes room whatever its state. If it was still running, its later reports
    // find no entry and change_download returns false.
    if (s.list.size() >= k_download_cap) {
        s.list.erase(s.list.begin());
    }
    s.list.push_back(std::move(entry));
}

bool change_download(uint64_t id, const std::function<void(Dl&)>& change) {
    // The copy lets publishing happen after the lock is released. Publishing a finished state
    // calls save_downloads, which takes the same non-recursive lock again and would deadlock
    // inside the block.
    std::optional<Dl> copy;
    {
        DownloadState& s = download_state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        auto it =
            std::find_if(s.list.begin(), s.list.end(), [&](const Dl& d) { return d.id == id; });
        if (it == s.list.end()) {
            return false;
        }
        // Runs with the list lock held, so the callback must not call back into functions that use
        // the list.
        change(*it);
        copy = *it;
    }
    publish_download(*copy);
    return true;
}

void publish_download(const Dl& copy) {
    if (is_finished(copy.state)) {
        save_downloads();
    }
    std::function<void(const std::string&)> emit;
    {
        // Only the copying is done under this lock. The emitter itself runs without it, so a slow
        // one does not hold up set_download_emitter.
        std::lock_guard hold(g_emit_lock);
        emit = g_emit;
    }
    if (emit) {
        emit(dl_event_text(copy));
    }
}

void save_downloads() {
    // Snapshot and write under one lock: two saves land in the order of their snapshots.
    std::lock_guard write(g_downloads_write_lock);
    std::string text;
    {
        DownloadState& s = download_state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        text = downloads_file_text(s.list);
    }
    (void)write_key_text("downloads", text);
}

base::Status clear_finished_downloads() {
    {
        DownloadState& s = download_state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        std::erase_if(s.list, [](const Dl& d) { return !is_unfinished(d.state); });
    }
    save_downloads();
    return {};
}

std::vector<Dl> downloads_newest_first() {
    DownloadState& s = download_state();
    std::lock_guard hold(s.lock);
    ensure_loaded(s);
    // Built from the reversed range as a copy, so the caller can walk it without the lock.
    return {s.list.rbegin(), s.list.rend()};
}

void forget_downloads() {
    DownloadState& s = download_state();
    std::lock_guard hold(s.lock);
    // The next use reads the file again. Running engine downloads stay in their own map.
    s.loaded = false;
    s.list.clear();
}

std::filesystem::path downloads_folder_path() {
    const std::string folder = browser_settings().downloads.folder;
    // A setting made only of blanks counts as unset.
    if (!trim_unicode(folder).empty()) {
        return folder;
    }
    std::filesystem::path base;
    // Without USERPROFILE the base stays empty and the result is the relative path "Downloads".
    if (auto profile = win::get_env("USERPROFILE")) {
        base = *profile;
    }
    return base / "Downloads";
}

std::filesystem::path free_download_path(const std::filesystem::path& folder,
                                         const std::string& name) {
    if (!name_taken(folder, name)) {
        return folder / name;
    }
    std::string stem = name;
    std::string ext;
    bool has_ext = false;
    // The last dot splits the name: "a.tar.gz" leads to "a.tar (1).gz". A leading dot does not
    // count, so ".env" leads to ".env (1)". has_ext is kept apart from ext because "a." has a dot
    // with nothing behind it and becomes "a (1).".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot + 1);
        has_ext = true;
    }
    // Only an empty name gets here: joined to the folder it is the folder itself, which counts as
    // taken when it exists.
    if (stem.empty()) {
        stem = "download";
    }
    for (uint64_t n = 1;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")";
        if (has_ext) {
            candidate += "." + ext;
        }
        if (!name_taken(folder, candidate)) {
            return folder / candidate;
        }
    }
}

base::Status download_action(uint64_t id, const std::string& action) {
    // The path is copied out under the lock, so the shell calls below do not hold up the list.
    std::optional<std::string> path;
    {
        DownloadState& s = download_state();
        std::lock_guard hold(s.lock);
        ensure_loaded(s);
        for (const Dl& d : s.list) {
            if (d.id == id) {
                path = d.path;
                break;
            }
        }
    }
    if (action == "open" || action == "show") {
        // An id that is not in the list has no file to act on.
        if (!path) {
            return {};
        }
        if (action == "open") {
            if (win::shell_execute("open", *path, std::nullopt, std::nullopt,
                                   win::k_sw_shownormal) <= 32) {
                return base::err("Couldn't open " + *path);
            }
            return {};
        }
        // Explorer opens the folder with the file selected. The switch and the path are quoted as
        // one argument, so blanks in the path do not split it.
        const intptr_t shown =
            win::shell_execute("open", "explorer.exe", quote_argument("/select," + *path),
                               std::nullopt, win::k_sw_shownormal);
        if (shown <= 32) {
            return base::err("Couldn't start explorer.exe (error " + std::to_string(shown) + ")");
        }
        return {};
    }
    if (action == "pause" || action == "resume" || action == "cancel") {
        // Success here means only that the request was posted; an id without a running download is
        // ignored later on the main thread.
        base::post_to_main([id, action] { control_download(id, action); });
        return {};
    }
    if (action == "remove") {
        {
            DownloadState& s = download_state();
            std::lock_guard hold(s.lock);
            ensure_loaded(s);
            // Only the entry goes. The file on disk and a running transfer are left alone, and
            // later reports for this id find nothing to change.
            std::erase_if(s.list, [&](const Dl& d) { return d.id == id; });
        }
        save_downloads();
        return {};
    }
    return base::err("unknown action");
}

void track_download(fw::App& app, std::shared_ptr<fw::Download> op) {
    std::string name = op->proposed_name();
    if (name.empty()) {
        name = "download";
    }
    const fw::DownloadFacts first = op->facts();
    const uint64_t id = next_download_id(static_cast<uint64_t>(base::now_ms()));
    const std::filesystem::path folder = downloads_folder_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path target = free_download_path(folder, name);
    const bool ask = browser_settings().downloads.ask;
    Dl entry;
    entry.id = id;
    entry.url = op->url();
    entry.path = target.string();
    entry.name = name;
    entry.total = first.total;
    entry.state = ask ? "asking" : "progress";
    entry.t = static_cast<uint64_t>(base::now_ms());
    add_download(entry);
    // Changes nothing, but sends the first event for the new entry.
    change_download(id, [](Dl&) {});

    // Starting 1000 ms back lets the first byte report through the 200 ms gate below. The value is
    // shared so that copies of the callback use the same one.
    auto last = std::make_shared<int64_t>(base::clock_ms() - 1000);
    // The callbacks are stored in the download itself, so a strong pointer in them would form a
    // cycle and keep it alive forever.
    std::weak_ptr<fw::Download> weak = op;
    op->on_bytes = [id, last, weak] {
        auto o = weak.lock();
        const int64_t now = base::clock_ms();
        // Reports less than 200 ms after the last accepted one are dropped. The closing byte count
        // still arrives, through on_state.
        if (!o || now - *last < 200) {
            return;
        }
        *last = now;
        const fw::DownloadFacts f = o->facts();
        change_download(id, [&](Dl& d) {
            d.received = f.received;
            d.total = f.total;
        });
    };
    op->on_paused_changed = [id, weak] {
        auto o = weak.lock();
        // Outside InProgress on_state decides the word; without this check a late pause report
        // could turn "done" back into "progress".
        if (!o || o->facts().state != fw::DownloadState::InProgress) {
            return;
        }
        const bool paused = o->facts().paused;
        change_download(id, [&](Dl& d) { d.state = paused ? "paused" : "progress"; });
    };
    op->on_state = [id, weak] {
        auto o = weak.lock();
        if (!o) {
            return;
        }
        const fw::DownloadFacts f = o->facts();
        const std::string word = state_word(f);
        if (is_finished(word)) {
            // The map's reference goes here, while the local pointer keeps the download, and with
            // it this running callback, alive to the end.
            operations().erase(id);
        }
        change_download(id, [&](Dl& d) {
            d.state = word;
            d.received = f.received;
            // A total of zero or less, like an empty path below, leaves the value the entry
            // already has.
            if (f.total > 0) {
                d.total = f.total;
            }
            if (!f.path.empty()) {
                d.path = f.path;
            }
        });
    };
    // Holds the strong reference that outlives this call. It is stored before accept, so that a
    // finishing report finds an entry to erase.
    operations()[id] = op;
    if (!ask) {
        op->accept(target.string());
        return;
    }
    fw::DialogOptions options;
    // The dialog starts from the plain name, not the numbered one, so replacing an existing file
    // is the user's choice.
    options.default_path = (folder / name).string();
    app.save_dialog(options, [id, weak](std::optional<std::string> chosen) {
        auto o = weak.lock();
        if (!o) {
            return;
        }
        if (!chosen) {
            // The entry says "cancelled" once, here, not again from the engine's report.
            o->on_state = nullptr;
            o->on_bytes = nullptr;
            o->on_paused_changed = nullptr;
            o->cancel();
            operations().erase(id);
            change_download(id, [](Dl& d) { d.state = "cancelled"; });
            return;
        }
        // The choice replaces the provisional path and name, and "asking" ends before accept lets
        // the engine go on, so its reports come on top of this state.
        change_download(id, [&](Dl& d) {
            d.path = *chosen;
            d.name = last_component(*chosen);
            d.state = "progress";
        });
        o->accept(*chosen);
    });
}

void start_download_tracking(fw::App& app) {
    fw::App* a = &app;
    fw::set_download_handler([a](std::shared_ptr<fw::Download> d, const std::string&) {
        track_download(*a, std::move(d));
    });
}

}  // namespace browser::data
