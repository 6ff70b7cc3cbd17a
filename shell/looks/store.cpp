// The image copy and the preview are made before looks_lock is taken, so the lock is held only
// from reading the stored savedWidgets to the write that keeps them: a widget save into the same
// look waits for the store instead of being overwritten by a copy read before it.
#include "shell/looks/store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>

#include "base/file.h"
#include "base/image.h"
#include "base/utf.h"
#include "shell/looks/look_state.h"
#include "shell/looks/palette.h"
#include "shell/platform/platform.h"
#include "shell/settings/look_files.h"
#include "shell/settings/store.h"
#include "shell/widgets/widgetsets.h"

namespace shell::looks {
namespace {

namespace fs = std::filesystem;
using settings::Look;

// The list is fixed here rather than taken from the C locale, so trimming gives the same result on
// every machine. Zero-width characters such as U+200B are not in it and count as part of a name.
bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// An error while looking counts as absent, and an empty path is answered without touching the
// disk. A folder counts as existing too.
bool exists_file(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec) && !ec;
}

// The image's extension in lower case, or "jpg" without one (or with one that isn't UTF-8).
std::string copy_extension(const fs::path& path) {
    // extension() includes the dot: "photo.PNG" gives ".PNG" and then "png", while "photo." gives
    // a lone "." and falls to "jpg".
    std::string ext = path.extension().string();
    if (ext.size() <= 1 || !base::is_valid_utf8(ext)) {
        return "jpg";
    }
    return base::to_lower(ext.substr(1));
}

// The preview picture, or empty when it can't be made: that is no error. A picture whose name
// says another format than its bytes still gets one, decoded by what the bytes are.
std::string make_preview(const fs::path& source, const std::string& id) {
    // The source may be named by an imported look or a backup: only a plain picture file is read.
    constexpr uint64_t k_max_source_bytes = 40ull << 20;
    std::error_code ec;
    // The size is read before ec is checked, so a file that vanishes between the two calls is
    // turned away as well.
    if (!fs::is_regular_file(source, ec) || fs::file_size(source, ec) > k_max_source_bytes || ec) {
        return {};
    }
    std::string jpeg;
    // When look_picture has an answer its preview is used as it is, even an empty one; the bytes
    // are decoded only when it has none.
    if (auto picture = look_picture(source)) {
        jpeg = std::move(picture->preview_jpeg);
    } else if (auto bytes = base::read_regular_file(source, k_max_source_bytes)) {
        base::image::DecodeOptions options;
        options.max_pixels = base::image::k_max_decoded_pixels;
        options.fit_width = 480;
        options.fit_height = 300;
        if (auto image = base::image::decode(*bytes, options)) {
            jpeg = look_preview_jpeg(*image);
        }
    }
    if (jpeg.empty()) {
        return {};
    }
    // The name is derived from the id alone, so look_delete can find the preview again without
    // reading the look: "user-5" gives "user-5-thumb.jpg".
    const fs::path target = settings::presets_dir() / (id + "-thumb.jpg");
    if (!base::write_file_atomic(target, jpeg)) {
        return {};
    }
    return target.string();
}

std::mutex g_ids_lock;
// Callers must hold g_ids_lock. Ids are never taken out, so the id of a deleted look is not reused
// while the process runs.
std::set<std::string>& handed_out_ids() {
    static std::set<std::string> ids;
    return ids;
}

}  // namespace

// Trimming works on whole code points and comes before the cut to 40, so leading white space does
// not use up any of the length.
std::string clean_look_name(std::string_view name) {
    std::u32string u = base::utf8_to_utf32(name);
    size_t b = 0, e = u.size();
    while (b < e && is_unicode_white_space(u[b])) {
        ++b;
    }
    // The test e > b stops the scan at the front for a name of nothing but white space; the result
    // is then empty, which store_look refuses.
    while (e > b && is_unicode_white_space(u[e - 1])) {
        --e;
    }
    std::string trimmed;
    // Re-encode the kept code points; utf8_prefix counts scalar values as well.
    std::u16string u16;
    for (size_t i = b; i < e; ++i) {
        char32_t c = u[i];
        if (c >= 0x10000) {
            // UTF-16 needs two units above U+FFFF. U+1F600 becomes 0xF600 after the subtraction,
            // whose upper ten bits give 0xD83D and lower ten bits 0xDE00.
            c -= 0x10000;
            u16.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            u16.push_back(static_cast<char16_t>(c));
        }
    }
    trimmed = base::utf16_to_utf8(u16);
    return base::utf8_prefix(trimmed, 40);
}

// The comparison is on the text of the paths, with "." and ".." folded first, so neither needs to
// exist. Going by components keeps "wallpapers2/a.jpg" out of "wallpapers", which a comparison of
// string prefixes would let in.
bool path_inside(const fs::path& path, const fs::path& folder) {
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi) {
        if (fi->empty()) {
            continue;  // the trailing separator of a folder path
        }
        if (pi == p.end() || *pi != *fi) {
            return false;
        }
        ++pi;
    }
    // Something must be left after the folder's components: a folder is not inside itself.
    return pi != p.end();
}

std::string new_look_id() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    int64_t ms = duration_cast<milliseconds>(since).count();
    if (ms < 0) {
        ms = 0;
    }
    // Held across the checks and the insert, so two threads in the same millisecond get different
    // ids, for example user-1000 and user-1001.
    std::lock_guard g(g_ids_lock);
    for (;; ++ms) {
        std::string id = "user-" + std::to_string(ms);
        // An id handed out has no file until its look is saved, so the disk alone can't tell that
        // it is taken. The file check below covers looks saved by earlier runs.
        if (handed_out_ids().count(id)) {
            continue;
        }
        auto path = settings::look_file_path(id);
        if (path && exists_file(*path)) {
            continue;
        }
        handed_out_ids().insert(id);
        return id;
    }
}

base::Result<Look> store_look(Look look) {
    look.name = clean_look_name(look.name);
    if (look.name.empty()) {
        return base::err("Give the look a name.");
    }
    // Storing a built-in look makes a copy under a new id. An own look with a valid id keeps it,
    // so its file is written over.
    if (look.builtin || !settings::is_valid_look_id(look.id)) {
        look.id = new_look_id();
    }
    look.builtin = false;

    // A generated wallpaper is drawn over by the next one: the look keeps the picture it had.
    for (std::string* picture : {&look.wallpaper.path, &look.theme.wallpaper.path}) {
        if (picture->empty()) {
            continue;
        }
        auto kept = keep_picture(*picture);
        if (!kept) {
            return base::err("could not copy the image: " + kept.error());
        }
        *picture = std::move(*kept);
    }
    if (look.wallpaper.source == "image" && !look.wallpaper.path.empty()) {
        const fs::path wallpapers = platform::data_subdir("wallpapers");
        const fs::path image = look.wallpaper.path;
        // A picture already in the wallpapers folder is left where it is, so storing the same look
        // again doesn't copy its own copy.
        if (!path_inside(image, wallpapers)) {
            const fs::path copy = wallpapers / ("look-" + look.id + "." + copy_extension(image));
            std::error_code ec;
            // The copy's name depends on the id and the extension, so a look stored again with
            // another picture meets its old copy; without overwrite_existing that would be an
            // error.
            fs::copy_file(image, copy, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                return base::err("could not copy the image: " + base::os_error_text(ec.value()));
            }
            look.wallpaper.path = copy.string();
        }
    }

    const fs::path presets = settings::presets_dir();
    // A thumb is kept only when it already lies in the presets folder. One from elsewhere merely
    // serves as the source of a new preview, and without one the image wallpaper does.
    const bool keep_thumb =
        !look.thumb.empty() && path_inside(look.thumb, presets) && exists_file(look.thumb);
    if (!keep_thumb) {
        fs::path source;
        if (exists_file(look.thumb)) {
            source = look.thumb;
        } else if (look.wallpaper.source == "image") {
            source = look.wallpaper.path;
        }
        look.thumb = source.empty() ? std::string() : make_preview(source, look.id);
    }

    std::lock_guard g(widgets::looks_lock());
    if (auto path = settings::look_file_path(look.id)) {
        if (auto stored = settings::read_look_file(*path)) {
            // The stored widgets win over those in the look passed in, which are kept only when no
            // stored file can be read.
            look.savedWidgets = std::move(stored->savedWidgets);
        }
    }
    if (auto w = settings::save_look_file(look); !w) {
        return base::err(w.error());
    }
    return look;
}

base::Result<Look> look_save_current(const Neighbours& n, const std::string& name) {
    settings::Settings s = settings::load_settings();
    settings::LookWallpaper wall = settings::default_look_wallpaper();
    wall.source = "image";
    if (auto current = current_wallpaper(n)) {
        wall.path = current->path;
    }
    std::string thumb;
    auto engine = running_wallpaper_engine_exe(n);
    // The outer test is for a failed query and the inner one for no engine running; either way the
    // look keeps the desktop picture.
    if (engine && *engine) {
        auto selected = we_selected_wallpaper(n);
        if (selected && *selected) {
            // The id is the name of the folder that holds the selected file:
            // "D:\we\123\project.json" gives "123". A path without such a folder leaves the
            // picture in place.
            const fs::path project = fs::path(**selected).parent_path();
            if (!project.filename().empty()) {
                wall = settings::default_look_wallpaper();
                wall.source = "engine";
                wall.engineId = project.filename().string();
                auto again = we_selected_wallpaper(n);
                if (again && *again) {
                    const fs::path folder = fs::path(**again).parent_path();
                    // The first preview found wins. It lies outside the presets folder, so
                    // store_look makes the look's own thumb from it.
                    for (const char* preview : {"preview.jpg", "preview.png", "preview.gif"}) {
                        if (exists_file(folder / preview)) {
                            thumb = (folder / preview).string();
                            break;
                        }
                    }
                }
            }
        }
    }
    Look look;
    look.name = name;
    look.theme = s.theme;
    look.wallpaper = std::move(wall);
    look.shell = capture_look_state();
    look.thumb = std::move(thumb);
    look.live = s.wallpaper.livePath;
    if (!s.rgbLast.empty()) {
        look.lighting = settings::Lighting{s.rgbLast, s.rgbParams};
    }
    return store_look(std::move(look));
}

base::Status look_delete(std::string_view id) {
    auto path = settings::look_file_path(id);
    if (!path) {
        return base::err(path.error());
    }
    if (!exists_file(*path)) {
        return base::err("Built-in looks can't be deleted.");
    }
    std::error_code ec;
    // A preview that is missing or can't be removed does not stop the delete: ec is overwritten by
    // the next remove.
    fs::remove(settings::presets_dir() / (std::string(id) + "-thumb.jpg"), ec);
    // remove answers false without an error when the file is already gone, and that counts as
    // deleted.
    if (!fs::remove(*path, ec) && ec) {
        return base::err(base::os_error_text(ec.value()));
    }
    if (settings::load_settings().activeLook == id) {
        widgets::InternalSettingsWrite pause;
        (void)settings::update_settings_file([&](settings::Settings& s) {
            // Checked again on the settings being changed, because another look may have become
            // active since the load above.
            if (s.activeLook != id) {
                return false;
            }
            s.activeLook.clear();
            return true;
        });
    }
    return {};
}

}  // namespace shell::looks
