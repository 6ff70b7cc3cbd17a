/*
 * Fetches a chosen video into the "live" data folder, records it in the settings, plays or keeps
 * it, and suggests search terms. Applying and saving share one path: decode the argument, download
 * under a temporary name, check, rename, and only then write the settings. Applying adds a second
 * write for the wallpaper path and passes the states before and after it to the running shell.
 * Removal runs the other way, settings first and file second, so the settings don't name a file
 * already deleted. The commands can run once registration has filled the neighbours slot.
 */
#include "shell/wallpaper_web/live_library.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

#include "base/http.h"
#include "base/os.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/services/colour.h"
#include "shell/settings/apply.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/surface/windows.h"
#include "shell/wallpaper_web/live_search.h"
#include "shell/wallpaper_web/web_client.h"

namespace shell::wallpaper {

namespace fs = std::filesystem;
using settings::Settings;

namespace {

// Applying a video reaches the running shell through these, handed over at registration.
settings::NeighboursSlot& settings_neighbours_slot() {
    // Allocated once and never destroyed, so static destruction at exit can't take the slot away
    // from code that still refers to it.
    static settings::NeighboursSlot& slot = *new settings::NeighboursSlot();
    return slot;
}

// Marker returned by the body callback and recognised again after the fetch. The leading control
// byte keeps it apart from ordinary error texts, and it is replaced before the caller sees it.
constexpr std::string_view k_too_long = "\x01too long";
constexpr size_t k_liked_tags_limit = 60;
constexpr std::string_view k_fixed_terms[] = {"rain window", "space", "ocean waves",
                                              "particles loop"};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 0x7f.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A header holding control or non-ASCII bytes counts as missing. The empty result then matches
// none of the accepted types in check_answer, and such bytes never reach its error text.
std::string content_type_of(const base::http::Reply& reply) {
    const auto type = reply.header("content-type");
    if (!type)
        return {};
    for (unsigned char c : *type)
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return {};
    return lower_ascii(*type);
}

// The answer's own refusals, before a byte of its body is kept.
base::Status check_answer(const base::http::Reply& reply) {
    if (!reply.ok())
        return base::err("download failed: HTTP " + status_text(reply.status));
    const std::string type = content_type_of(reply);
    // The video types are matched by prefix, so "video/mp4; codecs=avc1" passes. The two
    // octet-stream types must match exactly, so one with parameters after it is refused.
    if (!type.starts_with("video/mp4") && !type.starts_with("video/webm") &&
        type != "binary/octet-stream" && type != "application/octet-stream")
        return base::err("not a video (" + type + ")");
    // An early way out, not the real limit: a missing or non-numeric length is ignored here and
    // the byte count kept during the download decides.
    if (const auto length = reply.header("content-length")) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(length->c_str(), &end, 10);
        // The whole header must be a number, so "12abc" is ignored. A number too big for the type
        // comes back from strtoull as its maximum and is refused as too large.
        if (end && *end == '\0' && !length->empty() && n > k_live_video_cap)
            return base::err("video is larger than 300 MB");
    }
    return {};
}

// Looks at the content, since the declared type may be a generic octet stream. The MP4 test needs
// eight bytes, the WebM test four; a file that is empty or can't be opened reads zero bytes and
// fails both.
bool is_video_signature(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[8] = {};
    in.read(head, 8);
    const auto got = in.gcount();
    if (got >= 8 && std::string_view(head + 4, 4) == "ftyp")
        return true;
    return got >= 4 && static_cast<unsigned char>(head[0]) == 0x1a &&
           static_cast<unsigned char>(head[1]) == 0x45 &&
           static_cast<unsigned char>(head[2]) == 0xdf &&
           static_cast<unsigned char>(head[3]) == 0xa3;
}

// For target pexels-12.mp4 in process 840 the first call gives pexels-12.840-1.part. The process
// id separates processes and the atomic counter separates threads, so two downloads of one video
// don't write into the same file. Staying in the target's folder keeps the final rename on one
// volume.
fs::path unique_part_path(const fs::path& target) {
    static std::atomic<uint64_t> counter{0};
    fs::path p = target;
    p.replace_extension("." + std::to_string(base::own_process_id()) + "-" +
                        std::to_string(++counter) + ".part");
    return p;
}

// Compares whole path components rather than text, so a folder "live" doesn't match a file under
// "live2". Normalising first resolves ".." steps; the disk isn't consulted, so links aren't
// followed.
bool inside_folder(const fs::path& file, const fs::path& folder) {
    const fs::path f = file.lexically_normal();
    const fs::path d = folder.lexically_normal();
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty())
            continue;
        if (fi == f.end() || *fi != *di)
            return false;
    }
    // Something must be left after the folder's own components, so the folder itself doesn't count
    // as inside.
    return fi != f.end();
}

base::Result<Video> video_arg(const commands::Call& call) {
    auto v = decode_video_value(call.args.value("video"));
    if (!v)
        return base::err(commands::invalid_args_text(call.name, "video", v.error()));
    return v;
}

// The call's video downloaded and put in the library, saved or applied; its file's path.
base::Result<std::string> fetch_into_library(const commands::Call& call, bool saved) {
    auto video = video_arg(call);
    if (!video)
        return base::err(video.error());
    auto path = download_live_video(*video);
    if (!path)
        return base::err(path.error());
    // Written only once the file is in place, so the settings don't gain an entry for a failed
    // download. If this write fails the file stays, and a repeated call finds it instead of
    // downloading again.
    if (auto stored = store_live_video(*video, *path, saved); !stored)
        return base::err(stored.error());
    return *path;
}

commands::Reply live_apply(const commands::Call& call) {
    auto path = fetch_into_library(call, false);
    if (!path)
        return commands::Reply::error(path.error());
    auto& store = settings::settings_store();
    Settings before;
    Settings after;
    auto written = store.update([&](Settings& s) {
        // Both copies are taken inside the update, so they differ by this one path and not by a
        // change another caller made in between.
        before = s;
        s.wallpaper.livePath = *path;
        after = s;
        return true;
    });
    if (!written)
        return commands::Reply::error(written.error());
    // The shell is touched only after the settings were written; a failed write leaves the running
    // wallpaper alone.
    const settings::Neighbours n = settings_neighbours_slot()(call.app);
    if (auto applied = settings::apply_settings(n, before, after); !applied)
        return commands::Reply::error(applied.error());
    (void)settings::emit_settings_changed(n, store);
    return base::Json();
}

// Adds to the saved list and liked tags but leaves livePath alone, so the wallpaper now playing
// doesn't change.
commands::Reply live_save(const commands::Call& call) {
    if (auto path = fetch_into_library(call, true); !path)
        return commands::Reply::error(path.error());
    (void)settings::emit_settings_changed(surface::settings_events(call.app),
                                          settings::settings_store());
    return base::Json();
}

// An id and source that match no entry aren't an error: nothing is erased, no file is deleted, and
// the change event is still sent.
commands::Reply live_remove(const commands::Call& call) {
    const std::string id = call.args.text("id");
    const std::string source = call.args.text("source");
    const fs::path folder = platform::data_subdir("live");
    auto& store = settings::settings_store();
    // Decided under the settings' write lock, so that no other change can start playing or keep
    // the file between the decision and the write that forgets it.
    std::string unused_file;
    auto written = store.update([&](Settings& s) {
        auto& saved = s.liveBrowser.saved;
        auto it = std::find_if(saved.begin(), saved.end(), [&](const settings::LiveSaved& e) {
            return e.id == id && e.source == source;
        });
        unused_file.clear();
        // The file may go only if it lies in the live folder and isn't the current wallpaper.
        // Otherwise the entry is forgotten and the file stays.
        if (it != saved.end() && inside_folder(it->path, folder) &&
            it->path != s.wallpaper.livePath) {
            unused_file = it->path;
        }
        std::erase_if(
            saved, [&](const settings::LiveSaved& e) { return e.id == id && e.source == source; });
        // Runs after the erase, so it sees only the remaining entries. If one of them uses the
        // same file, the file is kept.
        if (std::any_of(saved.begin(), saved.end(),
                        [&](const settings::LiveSaved& e) { return e.path == unused_file; }))
            unused_file.clear();
        return true;
    });
    if (!written)
        return commands::Reply::error(written.error());
    // Only once the settings no longer name it.
    if (!unused_file.empty()) {
        // The error_code form doesn't throw, so a file that can't be deleted doesn't fail the
        // command. A later download of that video would reuse it.
        std::error_code ec;
        fs::remove(unused_file, ec);
    }
    (void)settings::emit_settings_changed(surface::settings_events(call.app), store);
    return base::Json();
}

commands::Reply live_recommend(const commands::Call&) {
    base::Json out = base::Json::array();
    for (auto& term : live_recommendations(settings::load_settings()))
        out.push_back(std::move(term));
    return out;
}

}  // namespace

base::Result<std::string> download_live_video(const Video& video) {
    // Source and id become the file name, so both are checked before disk or network is used. A
    // known source and a digits-only id leave no room for separators or dots.
    if (video.source != "pexels" && video.source != "pixabay")
        return base::err("unknown source");
    if (!is_provider_url(video.videoUrl, video.source))
        return base::err("That video isn't on the provider's own servers.");
    if (video.id.empty() ||
        !std::all_of(video.id.begin(), video.id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return base::err("bad id");
    const fs::path folder = platform::data_subdir("live");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return base::err(ec.message());
    // The name depends on source and id alone, so one video maps to one file, such as
    // pexels-123.mp4. WebM content gets the .mp4 ending too.
    const fs::path target = folder / (video.source + "-" + video.id + ".mp4");
    // A file gets this name only after passing the checks below, so finding one means an earlier
    // download finished and no request is needed.
    const fs::file_status status = fs::status(target, ec);
    if (!ec && fs::exists(status))
        return target.string();

    auto client = live_http_client();
    if (!client)
        return base::err(client.error());
    const fs::path part = unique_part_path(target);
    std::FILE* out = nullptr;
    uint64_t copied = 0;
    base::http::Request r;
    r.url = video.videoUrl;
    r.user_agent = client->user_agent;
    r.total_timeout_ms = client->timeout_ms;
    r.ca_file = client->ca_file;
    r.on_headers = check_answer;
    r.on_data = [&](std::string_view piece) -> base::Status {
        // Opened at the first piece of body, so an answer refused by its headers leaves no file
        // behind.
        if (!out) {
            out = std::fopen(part.c_str(), "wb");
            if (!out)
                return base::err(std::error_code(errno, std::generic_category()).message());
        }
        // Leaves room for one byte past the cap, which is how an overrun shows. With 314572000
        // bytes copied the room is 801; a 1000-byte piece writes 801, the count becomes 314572801
        // and the download stops. The file can't grow beyond that.
        const uint64_t room = k_live_video_cap + 1 - copied;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(room, piece.size()));
        if (std::fwrite(piece.data(), 1, n, out) != n)
            return base::err(std::error_code(errno, std::generic_category()).message());
        copied += n;
        if (copied > k_live_video_cap)
            return base::err(std::string(k_too_long));
        return {};
    };
    auto reply = base::http::fetch(r);
    // Must come before the signature check, which reads the file back: closing flushes bytes still
    // held in the stream's buffer.
    if (out)
        std::fclose(out);
    // From here each failure goes through this, so the temporary file is removed whatever the
    // reason. Its own error code keeps a failed removal from hiding the original message.
    auto refuse = [&](std::string text) -> base::Result<std::string> {
        std::error_code rm;
        fs::remove(part, rm);
        return base::err(std::move(text));
    };
    if (!reply) {
        if (reply.error() == k_too_long)
            return refuse("the download isn't an MP4/WebM video");
        return refuse(base::http::without_addresses(reply.error()));
    }
    if (auto checked = check_answer(*reply); !checked)
        return refuse(checked.error());
    // A successful answer with no body never opened the file. Creating it empty sends this case
    // through the same signature check, which refuses it.
    if (!out)
        std::ofstream(part, std::ios::binary).close();
    if (copied > k_live_video_cap || !is_video_signature(part))
        return refuse("the download isn't an MP4/WebM video");
    // The final name appears in one step. If two calls fetched the same video, each renames its
    // own finished file to the same target.
    fs::rename(part, target, ec);
    if (ec)
        return refuse(ec.message());
    return target.string();
}

void remember_live_video(Settings& s, const Video& video, const std::string& path, bool library) {
    auto& liked = s.liveBrowser.likedTags;
    // Takes at most six tags. Each is erased and put back at the front, so a repeated tag moves up
    // instead of appearing twice: liked [a, b] with tags [B, c] becomes [b, a], then [c, b, a].
    for (size_t i = 0; i < video.tags.size() && i < 6; ++i) {
        const std::string tag = base::to_lower(video.tags[i]);
        std::erase(liked, tag);
        liked.insert(liked.begin(), tag);
    }
    // New tags go in at the front, so the cut drops those liked longest ago.
    if (liked.size() > k_liked_tags_limit)
        liked.resize(k_liked_tags_limit);
    if (!library)
        return;
    auto& saved = s.liveBrowser.saved;
    // A video already saved keeps its entry and place; its path, thumbnail and tags aren't
    // refreshed.
    const bool present = std::any_of(saved.begin(), saved.end(), [&](const settings::LiveSaved& e) {
        return e.id == video.id && e.source == video.source;
    });
    if (!present)
        saved.insert(saved.begin(),
                     settings::LiveSaved{video.id, video.source, path, video.thumb, video.author,
                                         video.authorUrl, video.pageUrl, video.tags});
}

base::Status store_live_video(const Video& video, const std::string& path, bool library) {
    return settings::settings_store().update([&](Settings& s) {
        remember_live_video(s, video, path, library);
        return true;
    });
}

// Builds theme terms, then up to three liked tags, then fixed terms until there are seven. An
// accent that can't be parsed gives no theme terms; with no tags either, the four fixed terms are
// the whole answer.
std::vector<std::string> live_recommendations(const Settings& s) {
    std::vector<std::string> terms;
    if (const auto accent = services::parse_hex_color(s.theme.accent)) {
        const double r = accent->r / 255.0, g = accent->g / 255.0, b = accent->b / 255.0;
        const double max = std::max({r, g, b}), min = std::min({r, g, b});
        const double c = max - min;
        double h = 0;
        // Grey has no hue, and dividing by a difference near zero would be meaningless, so h stays
        // 0.
        if (c >= 0.0001) {
            if (max == r)
                h = 60 * std::fmod((g - b) / c, 6.0);
            else if (max == g)
                h = 60 * ((b - r) / c + 2);
            else
                h = 60 * ((r - g) / c + 4);
        }
        // The red branch goes negative when blue exceeds green. For #ff0020, h is about -7.5,
        // which wraps to 352 and so counts as red.
        const double wrapped = std::fmod(h + 360, 360);
        const int hue = wrapped >= 2147483647.0 ? 2147483647 : static_cast<int>(wrapped);
        std::string colour;
        // Tested before the hue: channels at most 30 of 255 apart count as monochrome, so #808890,
        // 16 apart, does despite its blue hue.
        if (c < 0.12)
            colour = "monochrome";
        else if (hue < 15 || (hue >= 345 && hue <= 360))
            colour = "red";
        else if (hue < 45)
            colour = "orange";
        else if (hue < 65)
            colour = "golden";
        else if (hue < 160)
            colour = "green";
        else if (hue < 200)
            colour = "teal";
        else if (hue < 255)
            colour = "blue";
        else if (hue < 290)
            colour = "purple";
        else
            colour = "pink";
        const auto bg = services::parse_hex_color(s.theme.background);
        // The channel sum decides: #3c3c3c adds up to 180 and is light, #3b3b3b to 177 and is
        // dark. A background that can't be parsed counts as dark.
        const bool light = bg && int{bg->r} + bg->g + bg->b > 179;
        terms.push_back(colour + (light ? " light" : " neon"));
        terms.push_back(colour + " abstract");
        if (!light)
            terms.push_back("night city");
    }
    struct TagTally {
        std::string tag;
        size_t count = 0;
        size_t first = 0;
    };
    std::vector<TagTally> tallies;
    for (size_t i = 0; i < s.liveBrowser.likedTags.size(); ++i) {
        const std::string& t = s.liveBrowser.likedTags[i];
        auto it = std::find_if(tallies.begin(), tallies.end(),
                               [&](const TagTally& x) { return x.tag == t; });
        if (it == tallies.end())
            tallies.push_back({t, 1, i});
        else
            ++it->count;
    }
    // Higher counts come first. Equal counts fall back to list position, where a lower index means
    // liked more recently.
    std::stable_sort(tallies.begin(), tallies.end(), [](const TagTally& a, const TagTally& b) {
        return a.count != b.count ? a.count > b.count : a.first < b.first;
    });
    for (size_t i = 0; i < tallies.size() && i < 3; ++i)
        terms.push_back(tallies[i].tag);
    for (std::string_view fixed : k_fixed_terms) {
        if (terms.size() >= 7)
            break;
        terms.emplace_back(fixed);
    }
    std::vector<std::string> out;
    // Drops a term only when it equals the one just before it, as when the last liked tag is "rain
    // window" and the first fixed term follows. The seven were counted earlier, so the result can
    // be shorter.
    for (auto& t : terms)
        if (out.empty() || out.back() != t)
            out.push_back(std::move(t));
    return out;
}

base::Status register_live_library_owners(settings::NeighboursFor settings_neighbours) {
    // Kept with the registered owners: emptying the rows takes it back.
    commands::keep_with_owners(settings_neighbours_slot().give(std::move(settings_neighbours)));
    // The slot is filled above before these names are registered, so live_apply can't be called
    // while it is still empty.
    static constexpr commands::OwnerEntry k_owners[] = {
        {"live_apply", live_apply},
        {"live_save", live_save},
        {"live_remove", live_remove},
        {"live_recommend", live_recommend},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
