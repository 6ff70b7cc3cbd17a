// The backup file itself: building its document, its exact bytes, its temporary name, and reading
// it back. Nothing here touches the disk, so the fuzz targets take it as it is.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/codec_bytes.h"
#include "base/nesting.h"
#include "base/utf.h"
#include "shell/backup/backup.h"
#include "shell/commands/commands.h"
#include "shell/looks/exchange.h"

namespace shell::backup {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_not_a_backup = "That isn't a Vyreshell backup file.";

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
    // Read as unsigned, because a plain char above 0x7F can be negative and would index before the
    // table.
    for (unsigned char c : s) {
        if (!table[c]) {
            return false;
        }
    }
    return true;
}

// Long texts (the wallpaper's Base64) go to the sink as they stand, flagged, so that they can be
// written from where they are; everything else is the compact writer's own text, so the bytes are
// those of one compact dump.
constexpr size_t k_long_text = 4096;

// Walks the document depth first and hands its text to the sink in file order. An unflagged piece
// may view a temporary string that dies when the call returns, so the sink has to copy it; a
// flagged piece views the document itself and can be kept as a view.
template <class Sink>
void write_value(const base::Json& v, Sink& sink) {
    if (v.is_object()) {
        sink("{", false);
        bool first = true;
        for (const auto& [key, member] : v.items()) {
            if (!first) {
                sink(",", false);
            }
            first = false;
            // Keys go through the JSON writer too, so that quotes and control characters in them
            // come out escaped.
            sink(base::dump_compact(base::Json(key)), false);
            sink(":", false);
            write_value(member, sink);
        }
        sink("}", false);
    } else if (v.is_array()) {
        sink("[", false);
        bool first = true;
        for (const auto& element : v) {
            if (!first) {
                sink(",", false);
            }
            first = false;
            write_value(element, sink);
        }
        sink("]", false);
    } else if (v.is_string() && v.get_ref<const std::string&>().size() >= k_long_text &&
               is_plain_base64(v.get_ref<const std::string&>())) {
        // The quotes are sent apart from the text, because the flagged piece has to be exactly the
        // string the document holds.
        sink("\"", false);
        sink(v.get_ref<const std::string&>(), true);
        sink("\"", false);
    } else {
        sink(base::dump_compact(v), false);
    }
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
    // "a.b.png" gives "png", while ".png" and "name." both give an empty text.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return std::string(name.substr(dot + 1));
}

// The first bound of an import the document passes, as the refusal's text; none when it keeps
// to all of them. The packed image's text is bounded by the image's own limit.
std::optional<std::string> beyond_bounds(const base::Json& doc) {
    const auto looks = doc.find("looks");
    if (looks != doc.end() && looks->is_array() && looks->size() > k_max_backup_looks) {
        return "The backup holds more than " + std::to_string(k_max_backup_looks) +
               " looks, so nothing was imported.";
    }
    const auto w = doc.find("wallpaper");
    const base::Json* packed = nullptr;
    if (w != doc.end() && w->is_object()) {
        const auto data = w->find("data");
        if (data != w->end() && data->is_string()) {
            packed = &*data;
            // Base64 turns every started group of 3 bytes into 4 characters, hence the rounding
            // up: 41943040 bytes make 13981014 groups, so up to 55924056 characters pass. This is
            // tested on the text, before anything is decoded.
            if (data->get_ref<const std::string&>().size() > (k_max_wallpaper_bytes + 2) / 3 * 4) {
                return std::string(
                    "The backup's wallpaper is larger than 40 MiB, so nothing was imported.");
            }
        }
    }
    const std::string too_long = "A text in the backup is longer than " +
                                 std::to_string(k_max_backup_text_bytes / 1024) +
                                 " KiB, so nothing was imported.";
    // The nesting was checked before parsing, so the walk's own depth is bounded.
    std::vector<const base::Json*> open{&doc};
    // An explicit stack of pointers into the document replaces recursion. The order of the visit
    // doesn't matter, since every text meets the same limit and gives the same refusal.
    while (!open.empty()) {
        const base::Json* v = open.back();
        open.pop_back();
        // Compared by address, not by content: only the image data itself skips the 64 KiB limit.
        // The name beside it, or an equally long text elsewhere, is still measured.
        if (v == packed) {
            continue;
        }
        if (v->is_string() && v->get_ref<const std::string&>().size() > k_max_backup_text_bytes) {
            return too_long;
        }
        if (v->is_object()) {
            for (const auto& [key, member] : v->items()) {
                if (key.size() > k_max_backup_text_bytes) {
                    return too_long;
                }
                open.push_back(&member);
            }
        } else if (v->is_array()) {
            for (const auto& element : *v) {
                open.push_back(&element);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

base::Json Summary::to_json() const {
    return base::Json{{"looks", looks}, {"wallpaper", wallpaper}};
}

base::Json make_backup_value(settings::Settings s, const std::vector<settings::Look>& looks,
                             std::optional<PackedWallpaper> wallpaper) {
    // The record was passed by value, so emptying the keys here leaves the caller's settings as
    // they were.
    s.wallpaper.unsplashKeyProtected.clear();
    s.liveBrowser.pexelsKeyProtected.clear();
    s.liveBrowser.pixabayKeyProtected.clear();

    base::Json own = base::Json::array();
    for (const auto& look : looks) {
        if (!look.builtin) {
            own.push_back(settings::look_to_value(look));
        }
    }

    // Without an image the member is still written, as null: export_backup looks it up with at()
    // and reads null as "no wallpaper packed".
    base::Json packed = nullptr;
    if (wallpaper) {
        // For a moment the image and its text are both in memory, 40 MiB of bytes beside about 53
        // MiB of Base64 at the limit. Swapping with an empty string gives the image's buffer back,
        // where clear() would usually hold on to it.
        std::string data = base::base64_encode(wallpaper->bytes);
        // The image is no longer needed once its text is made.
        std::string().swap(wallpaper->bytes);
        packed = base::Json::object();
        packed["name"] = base::utf16_to_utf8(base::utf8_to_utf16(wallpaper->name));
        packed["data"] = std::move(data);
    }

    base::Json doc = base::Json::object();
    doc["app"] = std::string(commands::k_app_version);
    doc["format"] = std::string(k_format);
    doc["looks"] = std::move(own);
    doc["settings"] = settings::settings_to_value(s);
    doc["version"] = k_format_version;
    doc["wallpaper"] = std::move(packed);
    return doc;
}

fs::path backup_temp_path(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    std::string temp =
        (dot == std::string::npos || dot == 0) ? name + ".part" : name.substr(0, dot) + ".part";
    // The temporary file sits in the target's own folder, so the final rename doesn't have to
    // cross volumes.
    return path.parent_path() / temp;
}

BackupPieces backup_file_pieces(const base::Json& value) {
    BackupPieces out;
    // Short pieces are gathered in the current chunk until a long text interrupts them. The chunks
    // live in a deque because adding one leaves the others where they are; in a vector, growth
    // could move the strings and break the views already handed out.
    std::string* chunk = &out.owned.emplace_back();
    auto close_chunk = [&] {
        // A chunk gets its view only when it is finished, since appending afterwards could
        // reallocate it. With one long wallpaper text the result is three pieces: everything up to
        // the opening quote, the Base64, and the rest from the closing quote on.
        if (!chunk->empty()) {
            out.pieces.emplace_back(*chunk);
            chunk = &out.owned.emplace_back();
        }
    };
    auto sink = [&](std::string_view piece, bool long_text) {
        if (long_text) {
            close_chunk();
            out.pieces.push_back(piece);
        } else {
            chunk->append(piece);
        }
    };
    write_value(value, sink);
    // The text after the last long piece is still in the open chunk; without this call the end of
    // the document would be missing.
    close_chunk();
    return out;
}

std::string backup_file_bytes(const base::Json& value) {
    const BackupPieces pieces = backup_file_pieces(value);
    size_t size = 0;
    for (std::string_view piece : pieces.pieces) {
        size += piece.size();
    }
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces.pieces) {
        out.append(piece);
    }
    return out;
}

base::Result<ReadBackup> read_backup_text(std::string_view text) {
    text = looks::drop_byte_order_marks(text);
    std::optional<base::Json> parsed = base::parse_file_json(text);
    if (!parsed || !parsed->is_object()) {
        return base::err(std::string(k_not_a_backup));
    }
    // The format is tested before the bounds, so that a large JSON file of another kind is told it
    // is no backup, not that it holds too much.
    const auto format = parsed->find("format");
    if (format == parsed->end() || !format->is_string() ||
        format->get_ref<const std::string&>() != k_format) {
        return base::err(std::string(k_not_a_backup));
    }
    if (auto refused = beyond_bounds(*parsed)) {
        return base::err(std::move(*refused));
    }
    // A missing settings member is handed on as JSON null, which leaves the verdict to the
    // settings decoder.
    const auto member = parsed->find("settings");
    auto decoded =
        settings::decode_settings_backup_value(member == parsed->end() ? base::Json() : *member);
    if (!decoded) {
        return base::err("the backup's settings couldn't be read: " + decoded.error());
    }
    if (!settings::is_hex_colour(decoded->theme.accent)) {
        return base::err("the backup's settings couldn't be read: " +
                         settings::not_a_colour_text("accent"));
    }
    return ReadBackup{std::move(*parsed), std::move(*decoded)};
}

// Characters outside the listed ASCII set are dropped, path separators and spaces included, so the
// result is a single file name: "my pics/Sea 1.PNG" becomes "imported-mypicsSea1.PNG". The
// extension is compared in lower case, but the name keeps its own case.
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
    // Reached when no character survived, as with a name of only spaces. The extension has then
    // fallen back to "jpg", which gives "imported-wallpaper.jpg".
    if (cleaned.empty()) {
        cleaned = "wallpaper." + ext;
    }
    return "imported-" + cleaned;
}

std::optional<PackedWallpaper> unpack_wallpaper(const base::Json& doc) {
    const auto w = doc.find("wallpaper");
    if (w == doc.end() || !w->is_object()) {
        return std::nullopt;
    }
    const auto name = w->find("name");
    const auto data = w->find("data");
    if (name == w->end() || data == w->end() || !name->is_string() || !data->is_string()) {
        return std::nullopt;
    }
    // The name is judged first, so an image with a refused extension is never decoded. An empty
    // answer doesn't stop import_backup, which goes on without a wallpaper.
    auto file_name = imported_wallpaper_name(name->get_ref<const std::string&>());
    if (!file_name) {
        return std::nullopt;
    }
    auto bytes = base::base64_decode(data->get_ref<const std::string&>());
    if (!bytes) {
        return std::nullopt;
    }
    return PackedWallpaper{std::move(*file_name), std::move(*bytes)};
}

}  // namespace shell::backup
