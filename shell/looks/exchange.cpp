/*
 * Carries looks and themes between files and the program. A look import reads a size-limited file,
 * resolves a picture lying next to it, and passes the JSON to import_look_json, which keeps only
 * pictures it can accept before storing the look. Export does the reverse: it copies the wallpaper
 * beside the JSON file and writes its bare name, which import can find again. Themes pass through
 * as plain text, and every path given for a look or theme file must end in .json.
 */
#include "shell/looks/exchange.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/codec.h"
#include "base/file.h"
#include "base/image.h"
#include "base/json.h"
#include "base/utf.h"
#include "shell/looks/store.h"

namespace shell::looks {
namespace {

namespace fs = std::filesystem;

// The last component of a path in either separator.
std::string_view last_component(std::string_view path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// After the last dot of the name; none when the name has no dot or starts with its only one.
std::string_view name_extension(std::string_view name) {
    // A name such as ".json" has no extension by this rule, so require_json_extension refuses it.
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only ASCII letters change, so the bytes of other UTF-8 characters pass through
        // untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool file_there(const std::string& path) {
    // The text of the path is judged first, so that a network or device path is turned down before
    // the file system is asked about it.
    if (path.empty() || is_network_or_device_path(path)) {
        return false;
    }
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// A plain write, creating or replacing the file; a pipe, a device or a folder there is refused.
base::Status write_plain(const fs::path& path, std::string_view bytes) {
    return base::write_regular_file(path, bytes);
}

// The file's text after the size check; too_large is the refusal's text.
base::Result<std::string> read_limited(const fs::path& path, const char* too_large) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A failed size query is not reported here; the read that follows meets the same file and
    // returns its own error. That read is given the limit too, since the size may change in
    // between.
    if (!ec && size > k_max_import_bytes) {
        return base::err(too_large);
    }
    auto text = base::read_regular_file(path, k_max_import_bytes);
    if (!text) {
        return base::err(text.error());
    }
    if (!base::is_valid_utf8(*text)) {
        return base::err("stream did not contain valid UTF-8");
    }
    return text;
}

}  // namespace

// Only the last component counts and case does not: "a.JSON" passes, "x.json/a" does not.
base::Result<std::string> require_json_extension(std::string_view path) {
    if (lower(name_extension(last_component(path))) != "json") {
        return base::err("theme files must end in .json");
    }
    return std::string(path);
}

bool is_picture(std::string_view bytes) {
    // Its header says whether it is one, checked as a reduced decode would check it: the pixels
    // are decoded by whoever shows it.
    base::image::DecodeOptions options;
    options.fit_width = 64;
    options.fit_height = 64;
    return base::image::probe(bytes, options).ok();
}

bool is_picture_file(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link is refused even when it points to a
    // picture. Callers that want to accept one must resolve the path first, as import_look_json
    // does.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)) || ec) {
        return false;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > k_max_picture_bytes) {
        return false;
    }
    auto bytes = base::read_regular_file(path, k_max_picture_bytes);
    return bytes && is_picture(*bytes);
}

// Pictures the file names are kept only if they lie in sources.folder and really are pictures. A
// refused one costs the look its wallpaper or card, not the whole import.
base::Result<settings::Look> import_look_json(std::string_view text,
                                              const PictureSources& sources) {
    auto look = read_imported_look(text);
    if (!look) {
        return look;
    }
    // Inside the folder as the system resolves it, so that a linked folder leads nowhere else.
    auto beside = [&](const std::string& path) {
        if (sources.folder.empty() || !file_there(path)) {
            return false;
        }
        std::error_code ec1, ec2;
        const fs::path real = fs::weakly_canonical(fs::u8path(path), ec1);
        const fs::path folder = fs::weakly_canonical(sources.folder, ec2);
        // Both sides are resolved before the comparison, and the resolved path is the one opened,
        // so the file checked for its place is also the one checked for its content.
        return !ec1 && !ec2 && path_inside(real, folder) && is_picture_file(real);
    };
    if (look->wallpaper.source == "image") {
        const std::string& path = look->wallpaper.path;
        // An exact match with packed_from is replaced by packed_to without the folder test, as the
        // caller supplies both names.
        if (!sources.packed_from.empty() && path == sources.packed_from) {
            look->wallpaper.path = sources.packed_to;
        } else if (!beside(path)) {
            look->wallpaper.source = "gradient";
            look->wallpaper.path.clear();
        }
    }
    if (look->wallpaper.card && !beside(look->wallpaper.card->thumb)) {
        look->wallpaper.card.reset();
    }
    // The preview is made again from the picture taken, never read from where the file says.
    look->thumb.clear();
    // The id in the file is dropped, so store_look receives the look without one.
    look->id.clear();
    return store_look(std::move(*look));
}

// The look is taken by value, so replacing its wallpaper path below leaves the caller's copy
// alone.
base::Status look_export(std::string_view path, settings::Look look) {
    if (auto r = require_json_extension(path); !r) {
        return base::err(r.error());
    }
    const fs::path target(path);
    if (look.wallpaper.source == "image" && !is_picture_file(fs::u8path(look.wallpaper.path))) {
        // Only a picture travels with the look; anything else would hand out a local file.
        look.wallpaper.source = "gradient";
        look.wallpaper.path.clear();
    }
    if (look.wallpaper.source == "image" && file_there(look.wallpaper.path)) {
        std::string_view name = last_component(path);
        // The picture takes the name of the JSON file and keeps its own extension in lower case:
        // exporting to "dusk.json" with the wallpaper "Sea.PNG" gives "dusk.png".
        std::string stem(name.substr(0, std::min(name.size(), name.rfind('.'))));
        if (stem.empty()) {
            stem = "look";
        }
        std::string ext = lower(name_extension(last_component(look.wallpaper.path)));
        if (ext.empty()) {
            ext = "jpg";
        }
        const std::string picture = stem + "." + ext;
        std::error_code ec;
        // The copy comes before the JSON is written, so a failed copy returns without writing a
        // look that names a missing picture. A file already bearing that name is replaced.
        fs::copy_file(look.wallpaper.path, target.parent_path() / picture,
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            return base::err("couldn't copy the wallpaper: " + base::os_error_text(ec.value()));
        }
        // A name without a folder keeps the pair movable: look_import searches for it beside the
        // JSON file, wherever the two have gone.
        look.wallpaper.path = picture;
    }
    return write_plain(target, settings::write_look_json(look));
}

base::Result<settings::Look> look_import(std::string_view path) {
    if (auto r = require_json_extension(path); !r) {
        return base::err(r.error());
    }
    const fs::path file(path);
    auto text = read_limited(file, "file is too large to be a look");
    if (!text) {
        return base::err(text.error());
    }
    // Byte order marks go first, because both the syntax check and the parser work on the
    // remaining body.
    std::string_view body = drop_byte_order_marks(*text);
    if (auto syntax = base::codec::check_text(body); !syntax) {
        return base::err("not a Vyreshell look: " + syntax.error());
    }
    base::Json value = base::parse_file_json(body).value_or(base::Json());
    if (!value.is_object() && !value.is_null()) {
        return base::err("not a Vyreshell look: invalid type: " +
                         base::codec::found_value_text(value) + ", expected a look object");
    }
    if (value.is_object() && value.contains("wallpaper") && value["wallpaper"].is_object() &&
        value["wallpaper"].contains("path") && value["wallpaper"]["path"].is_string()) {
        // A reference into value, so assigning to p changes the document that is dumped for
        // import_look_json.
        base::Json& p = value["wallpaper"]["path"];
        const std::string name = p.get<std::string>();
        static constexpr std::string_view k_pictures[] = {"jpg", "jpeg", "png", "webp", "bmp"};
        const std::string ext = lower(name_extension(name));
        const bool picture =
            std::find(std::begin(k_pictures), std::end(k_pictures), ext) != std::end(k_pictures);
        // Only a bare file name with a known picture extension is looked up here: "sky.png" is,
        // "sub/sky.png" and "C:sky.png" are not. Other paths stay as written for import_look_json
        // to judge.
        if (!name.empty() && name.find_first_of("\\/:") == std::string::npos && picture) {
            const fs::path beside = file.parent_path() / name;
            std::error_code ec;
            if (fs::exists(beside, ec) && !ec) {
                // The path is made absolute because a bare name would later be resolved against
                // the current directory instead of the look's folder.
                p = fs::absolute(beside, ec).string();
            }
        }
    }
    // null was let through the type check above and is imported like an empty object.
    if (value.is_null()) {
        value = base::Json::object();
    }
    PictureSources sources;
    std::error_code ec;
    // Made absolute before the parent is taken, since the parent of a bare "a.json" is empty and
    // an empty folder makes import_look_json refuse the pictures.
    sources.folder = fs::absolute(file, ec).parent_path();
    return import_look_json(value.dump(), sources);
}

// The text is written as given, without parsing.
base::Status export_theme(std::string_view path, std::string_view json) {
    if (auto r = require_json_extension(path); !r) {
        return base::err(r.error());
    }
    return write_plain(fs::path(path), json);
}

// The text comes back unparsed: extension, size and UTF-8 are settled here, and its meaning is
// left to the caller.
base::Result<std::string> import_theme(std::string_view path) {
    if (auto r = require_json_extension(path); !r) {
        return base::err(r.error());
    }
    return read_limited(fs::path(path), "file is too large to be a theme");
}

}  // namespace shell::looks
