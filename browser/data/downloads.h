#pragma once
// The download list: entries from the tabs' downloads through their states, downloads.json,
// the "dl://update" events, the page's commands, and the tracking of the engine's downloads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/result.h"
#include "framework/downloads.h"

namespace fw {
class App;
}

namespace browser::data {

struct Dl {
    uint64_t id = 0;
    std::string url;
    std::string path;
    std::string name;
    int64_t received = 0;
    int64_t total = 0;
    std::string state;
    uint64_t t = 0;
};
const base::codec::Table& codec_table(const Dl*);

inline constexpr size_t k_download_cap = 300;

// The strict reading of downloads.json: objects with the eight keys in any order (missing ones
// take 0 or ""), or arrays of at most eight values in event order.
base::Result<std::vector<Dl>> downloads_from_text(std::string_view text);
// Event form (id, url, path, name, received, total, state, t) and file form (keys sorted).
std::string dl_event_text(const Dl& d);
std::string downloads_file_text(const std::vector<Dl>& list);

bool is_unfinished(std::string_view state);
bool is_finished(std::string_view state);

// Where dl://update goes; unset, nothing is sent (tests set their own).
void set_download_emitter(std::function<void(const std::string& event_text)> emit);

uint64_t next_download_id(uint64_t now_ms);
void add_download(Dl entry);
// Finds the entry, changes it, copies it and publishes the copy; false when no entry has the id.
bool change_download(uint64_t id, const std::function<void(Dl&)>& change);
void publish_download(const Dl& copy);
void save_downloads();
base::Status clear_finished_downloads();
std::vector<Dl> downloads_newest_first();
void forget_downloads();

// downloads.folder when it is not blank, else USERPROFILE\Downloads.
std::filesystem::path downloads_folder_path();
// The first of folder/name, folder/"stem (n).ext", ... that no file or folder takes (names
// compared the Windows way); numbering goes on past 999, so no file is ever written over.
std::filesystem::path free_download_path(const std::filesystem::path& folder,
                                         const std::string& name);

// The page's download_action; "pause", "resume" and "cancel" go to the main thread.
base::Status download_action(uint64_t id, const std::string& action);

// Takes over every download the tabs start.
void track_download(fw::App& app, std::shared_ptr<fw::Download> download);
// Under a manual clock the progress thinning uses the timer service's clock.
void start_download_tracking(fw::App& app);

}  // namespace browser::data
