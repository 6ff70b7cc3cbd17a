#include "shell/backup/backup.h"

#include <array>
#include <set>
#include <system_error>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/nesting.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/looks/exchange.h"
#include "shell/looks/list.h"
#include "shell/platform/platform.h"
#include "shell/settings/look.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"

namespace shell::backup {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_not_a_backup = "That isn't a Vyreshell backup file.";
constexpr std::string_view k_default_wallpaper_name = "wallpaper.jpg";

// The packed wallpaper: a plain file (not a link, not a folder) of at most the limit, read whole.
std::optional<std::string> read_packable_wallpaper(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(st)) {
        return std::nullopt;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > k_max_wallpaper_bytes) {
        return std::nullopt;
    }
    auto bytes = base::read_file(path);
    // A file that grew past the limit since it was looked at is left out as well.
    if (!bytes || bytes->size() > k_max_wallpaper_bytes) {
        return std::nullopt;
    }
    return std::move(bytes.value());
}

std::string wallpaper_name(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (name.empty()) {
        return std::string(k_default_wallpaper_name);
    }
    return base::utf16_to_utf8(base::utf8_to_utf16(name));
}

// Text that is copied into the file as it stands: nothing in it needs an escape.
bool is_plain_base64(const std::string& s) {
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (int c = 'A'; c <= 'Z'; ++c)
            t[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            t[c] = true;
        for (int c = '0'; c <= '9'; ++c)
            t[c] = true;
        t['+'] = t['/'] = t['='] = true;
        return t;
    }();
    for (unsigned char c : s) {
        if (!table[c]) {
            return false;
        }
    }
    return true;
}

// Long texts (the wallpaper's Base64) go into the buffer as they stand; everything else is the
// compact writer's own text. Sizes first, so the buffer is reserved once.
constexpr size_t k_long_text = 4096;

template <class Sink>
void write_value(const base::Json& v, Sink& sink) {
    if (v.is_object()) {
        sink("{");
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first) {
                sink(",");
            }
            first = false;
            sink(base::dump_compact(base::Json(key)));
            sink(":");
            write_value(member, sink);
        }
        sink("}");
    } else if (v.is_array()) {
        sink("[");
        bool first = true;
        for (const auto& element : v) {
            if (!first) {
                sink(",");
            }
            first = false;
            write_value(element, sink);
        }
        sink("]");
    } else if (v.is_string() && v.get_ref<const std::string&>().size() >= k_long_text &&
               is_plain_base64(v.get_ref<const std::string&>())) {
        sink("\"");
        sink(v.get_ref<const std::string&>());
        sink("\"");
    } else {
        sink(base::dump_compact(v));
    }
}

bool path_missing(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return ec || !fs::exists(st);
}

std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// The text after the last dot; none without a dot or when the only dot is the first character.
std::string extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return std::string(name.substr(dot + 1));
}

// Writes the packed wallpaper into the wallpapers folder; the path written, or nothing.
std::optional<std::string> write_packed_wallpaper(const base::Json& doc) {
    const auto w = doc.find("wallpaper");
    if (w == doc.end() || !w->is_object()) {
        return std::nullopt;
    }
    const auto name = w->find("name");
    const auto data = w->find("data");
    if (name == w->end() || data == w->end() || !name->is_string() || !data->is_string()) {
        return std::nullopt;
    }
    const auto file_name = imported_wallpaper_name(name->get_ref<const std::string&>());
    if (!file_name) {
        return std::nullopt;
    }
    const auto bytes = base::base64_decode(data->get_ref<const std::string&>());
    if (!bytes) {
        return std::nullopt;
    }
    const fs::path target = core::data_subdir("wallpapers") / *file_name;
    if (!base::write_file_atomic(target, *bytes)) {
        return std::nullopt;
    }
    return target.string();
}

// Adds the document's looks that this PC does not hold yet; answers how many were taken.
uint64_t import_looks(const base::Json& doc) {
    std::set<std::string> own;
    for (const auto& look : looks::list_looks()) {
        if (!look.builtin) {
            own.insert(look.id);
        }
    }
    const auto list = doc.find("looks");
    if (list == doc.end() || !list->is_array()) {
        return 0;
    }
    uint64_t added = 0;
    for (const auto& element : *list) {
        std::string id;
        if (element.is_object()) {
            const auto it = element.find("id");
            if (it != element.end() && it->is_string()) {
                id = it->get<std::string>();
            }
        }
        if (own.contains(id)) {
            continue;
        }
        if (looks::import_look_json(base::dump_compact(element))) {
            ++added;
        }
    }
    return added;
}

}  // namespace

base::Json Summary::to_json() const {
    return base::Json{{"looks", looks}, {"wallpaper", wallpaper}};
}

base::Result<base::Json> build_backup_value() {
    settings::Settings s = settings::load_settings();
    s.wallpaper.unsplashKeyProtected.clear();
    s.liveBrowser.pexelsKeyProtected.clear();
    s.liveBrowser.pixabayKeyProtected.clear();

    base::Json looks = base::Json::array();
    for (const auto& look : looks::list_looks()) {
        if (!look.builtin) {
            looks.push_back(settings::look_to_value(look));
        }
    }

    base::Json wallpaper = nullptr;
    if (auto bytes = read_packable_wallpaper(s.theme.wallpaper.path)) {
        std::string data = base::base64_encode(*bytes);
        // The image is no longer needed once its text is made.
        std::string().swap(*bytes);
        wallpaper = base::Json::object();
        wallpaper["name"] = wallpaper_name(s.theme.wallpaper.path);
        wallpaper["data"] = std::move(data);
    }

    base::Json doc = base::Json::object();
    doc["app"] = std::string(commands::k_app_version);
    doc["format"] = std::string(k_format);
    doc["looks"] = std::move(looks);
    doc["settings"] = settings::settings_to_value(s);
    doc["version"] = k_format_version;
    doc["wallpaper"] = std::move(wallpaper);
    return doc;
}

fs::path backup_temp_path(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    std::string temp =
        (dot == std::string::npos || dot == 0) ? name + ".part" : name.substr(0, dot) + ".part";
    return path.parent_path() / temp;
}

std::string backup_file_bytes(const base::Json& value) {
    size_t size = 0;
    auto count = [&size](std::string_view piece) { size += piece.size(); };
    write_value(value, count);
    std::string out;
    out.reserve(size);
    auto append = [&out](std::string_view piece) { out.append(piece); };
    write_value(value, append);
    return out;
}

base::Status write_backup_file(const base::Json& value, const fs::path& path) {
    const std::string bytes = backup_file_bytes(value);
    return base::write_file_atomic_through(path, bytes, backup_temp_path(path),
                                           base::FailedRename::keep_temp);
}

base::Result<Summary> export_backup(std::string_view path) {
    if (auto checked = looks::require_json_extension(path); !checked) {
        return base::err(checked.error());
    }
    auto doc = build_backup_value();
    if (!doc) {
        return base::err(doc.error());
    }
    if (auto written = write_backup_file(*doc, fs::path(std::string(path))); !written) {
        return base::err(written.error());
    }
    return Summary{doc->at("looks").size(), !doc->at("wallpaper").is_null()};
}

std::optional<std::string> imported_wallpaper_name(std::string_view packed_name) {
    std::string cleaned;
    for (char c : packed_name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '_' || c == '-') {
            cleaned += c;
        }
    }
    std::string ext = lower_ascii(extension_of(cleaned));
    if (ext.empty()) {
        ext = "jpg";
    }
    static const std::set<std::string, std::less<>> k_allowed = {"jpg", "jpeg", "png", "webp",
                                                                 "bmp"};
    if (!k_allowed.contains(ext)) {
        return std::nullopt;
    }
    if (cleaned.empty()) {
        cleaned = "wallpaper." + ext;
    }
    return "imported-" + cleaned;
}

base::Result<Summary> import_backup(const ImportNeighbours& n, const fs::path& path) {
    const settings::Settings old = settings::load_settings();

    auto read = base::read_file(path);
    if (!read) {
        return base::err("could not read the file: " + read.error());
    }
    if (!base::is_valid_utf8(*read)) {
        return base::err("could not read the file: stream did not contain valid UTF-8");
    }
    const std::string_view text = looks::drop_byte_order_marks(*read);
    std::optional<base::Json> parsed;
    if (base::check_nesting(text)) {
        parsed = base::parse_json(text);
    }
    std::string().swap(*read);
    if (!parsed || !parsed->is_object()) {
        return base::err(std::string(k_not_a_backup));
    }
    const base::Json& doc = *parsed;
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != k_format) {
        return base::err(std::string(k_not_a_backup));
    }
    const auto settings_member = doc.find("settings");
    auto decoded = settings::decode_settings_backup_value(
        settings_member == doc.end() ? base::Json(nullptr) : *settings_member);
    if (!decoded) {
        return base::err("the backup's settings couldn't be read: " + decoded.error());
    }
    settings::Settings next = std::move(*decoded);

    // The safety copy comes before any change: without it the user could not go back.
    {
        auto current = build_backup_value();
        base::Status saved = current
                                 ? write_backup_file(*current, core::data_subdir("state") /
                                                                   std::string(k_safety_copy_name))
                                 : base::Status(base::err(current.error()));
        if (!saved) {
            return base::err("Couldn't save your current setup first, so nothing was imported: " +
                             saved.error());
        }
    }

    const settings::Settings here = settings::load_settings();
    next.wallpaper.unsplashKeyProtected = here.wallpaper.unsplashKeyProtected;
    next.liveBrowser.pexelsKeyProtected = here.liveBrowser.pexelsKeyProtected;
    next.liveBrowser.pixabayKeyProtected = here.liveBrowser.pixabayKeyProtected;
    next.whatsNewSeen = here.whatsNewSeen;

    for (std::string* p : {&next.wallpaper.livePath, &next.wallpaper.folder}) {
        if (!p->empty() && path_missing(*p)) {
            p->clear();
        }
    }

    Summary summary;
    if (auto written = write_packed_wallpaper(doc)) {
        next.theme.wallpaper.path = *written;
        summary.wallpaper = true;
    } else if (!next.theme.wallpaper.path.empty() && path_missing(next.theme.wallpaper.path)) {
        next.theme.wallpaper.path.clear();
    }

    summary.looks = import_looks(doc);

    if (auto w = settings::write_settings_file(next); !w) {
        return base::err(w.error());
    }
    settings::Neighbours with_store = n.settings;
    if (!with_store.stored) {
        with_store.stored = [] { return settings::load_settings(); };
    }
    if (auto applied = settings::apply_settings(with_store, old, next); !applied) {
        // config.json holds the imported record now: every window hears of it, so that none
        // saves its older copy back over it.
        (void)settings::emit_settings_changed(n.settings, settings::settings_store());
        return base::err(applied.error());
    }
    if (!next.theme.wallpaper.path.empty() && next.wallpaper.livePath.empty() && n.set_wallpaper) {
        (void)n.set_wallpaper(next.theme.wallpaper.path);
    }
    (void)settings::emit_settings_changed(n.settings, settings::settings_store());
    return summary;
}

}  // namespace shell::backup
