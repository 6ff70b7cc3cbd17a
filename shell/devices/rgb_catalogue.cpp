/*
 * Builds the list of lighting effects from HTML files on disk and from a cached JSON library, and
 * turns that list into JSON text. The source paths come from environment variables; the folders
 * are scanned first, and each effect file's text goes through the meta tag parser for its
 * settings. The names found on disk then filter the library entries, so the disk scan has to
 * finish before the library is read. A source that can't be opened or parsed is skipped, and what
 * was gathered before it is still returned. Nothing is kept between calls.
 */
#include "shell/devices/rgb_catalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "win/shell.h"

namespace shell::devices {
namespace fs = std::filesystem;

namespace {

// The type attribute must equal one of these exactly, case included; a tag with another type
// declares no setting.
constexpr std::string_view k_kinds[] = {"color", "number", "boolean", "combobox"};

std::string env_text(const char* name) {
    return win::get_env(name).value_or(std::string());
}

// Changes only the bytes A to Z, so the bytes of multi-byte UTF-8 characters stay as they are and
// the length is kept.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string valid_text(const std::string& s) {
    return base::is_valid_utf8(s) ? s : base::utf16_to_utf8(base::utf8_to_utf16(s));
}

// The value of name="..." in a tag's text: up to the next double quote, or the end.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    // The equals sign and the opening double quote belong to the search text, so an attribute
    // written with single quotes or with spaces around the sign is not found. The returned view
    // points into the tag's text and must not outlive it.
    const std::string needle = std::string(name) + "=\"";
    const size_t at = tag.find(needle);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = tag.substr(at + needle.size());
    const size_t end = rest.find('"');
    return end == std::string_view::npos ? rest : rest.substr(0, end);
}

// Empty items are kept: "a, b,,c" gives "a", "b", "" and "c", and an empty text gives one empty
// item.
std::vector<std::string> split_values(std::string_view v) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = v.find(',', start);
        out.emplace_back(base::trim_ascii_space(
            v.substr(start, comma == std::string_view::npos ? v.npos : comma - start)));
        if (comma == std::string_view::npos)
            return out;
        start = comma + 1;
    }
}

// Scans one folder depth first; every folder entered is remembered by its canonical path, so a
// link back up the tree is not followed a second time.
void scan(const fs::path& folder, const std::string& kind, std::set<fs::path>& visited,
          std::vector<RgbEffect>& out) {
    std::error_code ec;
    // This also fails for a folder that doesn't exist, which is how a missing source ends up
    // adding nothing.
    fs::path canonical = fs::canonical(folder, ec);
    if (ec || !visited.insert(canonical).second)
        return;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const fs::path& p = it->path();
        std::error_code sec;
        // The status follows links, so a linked folder is entered like a real one; the visited set
        // is what stops a cycle.
        const fs::file_status st = fs::status(p, sec);
        if (!sec && fs::is_directory(st)) {
            scan(p, kind, visited, out);
            continue;
        }
        // The extension is lowered first, so "Rain.HTML" counts as well.
        if (lower_ascii(p.extension().string()) != ".html")
            continue;
        RgbEffect e;
        e.name = valid_text(p.stem().string());
        e.kind = kind;
        e.tags.push_back(valid_text(p.parent_path().filename().string()));
        // A file that can't be read, or whose text isn't valid UTF-8, is still listed, just
        // without settings.
        if (auto text = base::read_regular_file(p, 4u << 20); text && base::is_valid_utf8(*text))
            e.settings = parse_effect_settings(*text);
        out.push_back(std::move(e));
    }
}

// Each root starts with its own visited set, so a folder reachable from both roots is listed under
// both kinds.
void scan(const fs::path& folder, const std::string& kind, std::vector<RgbEffect>& out) {
    std::set<fs::path> visited;
    scan(folder, kind, visited, out);
}

std::optional<fs::path> newest_install(const fs::path& engine_dir) {
    std::error_code ec;
    fs::directory_iterator it(engine_dir, ec);
    if (ec)
        return std::nullopt;
    std::optional<std::string> best;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = it->path().filename().string();
        if (name.size() >= 4 && name.compare(0, 4, "app-") == 0 && (!best || name > *best))
            best = std::move(name);
    }
    if (!best)
        return std::nullopt;
    return engine_dir / *best;
}

std::optional<RgbEffect> library_effect(const base::Json& v,
                                        const std::set<std::string>& disk_names) {
    if (!v.is_object())
        return std::nullopt;
    auto n = v.find("name");
    if (n == v.end() || !n->is_string())
        return std::nullopt;
    const std::string name(base::trim_ascii_space(n->get_ref<const std::string&>()));
    // An effect on disk wins over its library entry, whatever the ASCII case: " Rain " is trimmed
    // and lowered to "rain", which a file Rain.html has already put in the set.
    if (name.empty() || disk_names.count(lower_ascii(name)))
        return std::nullopt;
    RgbEffect e;
    e.name = name;
    e.kind = "library";
    if (auto d = v.find("description"); d != v.end() && d->is_string())
        e.description = base::utf8_prefix(d->get_ref<const std::string&>(), 160);
    if (auto i = v.find("image"); i != v.end() && i->is_string()) {
        const auto& s = i->get_ref<const std::string&>();
        // Any other scheme leaves the image empty.
        if (s.size() >= 8 && s.compare(0, 8, "https://") == 0)
            e.image = s;
    }
    if (auto p = v.find("requires_pro"); p != v.end() && p->is_boolean())
        e.requires_pro = p->get<bool>();
    if (auto t = v.find("tags"); t != v.end() && t->is_object()) {
        // The tags are the object's keys; their values are not looked at.
        for (auto it = t->begin(); it != t->end(); ++it)
            e.tags.push_back(it.key());
    }
    return e;
}

}  // namespace

RgbSources rgb_sources() {
    RgbSources s;
    const fs::path local = env_text("LOCALAPPDATA");
    s.engine_dir = local / "VortxEngine";
    if (auto profile = win::get_env("USERPROFILE"))
        s.own_dir = fs::path(*profile) / "Documents" / "WhirlwindFX" / "Effects";
    s.library_file = local / "WhirlwindFX" / "SignalRgb" / "cache" / "catalog_en.json";
    return s;
}

std::optional<double> parse_decimal(std::string_view text) {
    std::string_view t = text;
    // std::from_chars takes no leading plus, so one is removed here: "+1.5e2" is read as 150.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    // The first character is checked because std::from_chars would also accept "inf" and "nan";
    // "-inf" gets past this and is stopped by the isfinite test below.
    if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t.front())) || t.front() == '.' ||
                       t.front() == '-'))
        return std::nullopt;
    // Without this, "+-5" would be read as -5 once its plus is gone.
    if (text.front() == '+' && t.front() == '-')
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up, so "12px" and "5 " are refused, and so is "1e400", which is
    // out of range for a double.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::vector<EffectSetting> parse_effect_settings(std::string_view text) {
    std::vector<EffectSetting> out;
    size_t at = text.find("<meta");
    while (at != std::string_view::npos) {
        const size_t start = at + 5;
        const size_t next = text.find("<meta", start);
        // The piece ends at the next "<meta", so a tag that lacks its closing bracket can't pick
        // up the attributes of the one after it.
        std::string_view piece = text.substr(start, next == text.npos ? text.npos : next - start);
        // Must move on before the checks below, since each continue would otherwise look at the
        // same tag forever.
        at = next;
        const std::string_view tag = piece.substr(0, piece.find('>'));
        const auto property = attribute(tag, "property");
        const auto type = attribute(tag, "type");
        if (!property || !type)
            continue;
        // Only accepted settings are compared, so a tag dropped for its type doesn't block a later
        // one with the same property.
        if (std::any_of(out.begin(), out.end(), [&](const auto& s) { return s.id == *property; }))
            continue;
        if (std::find(std::begin(k_kinds), std::end(k_kinds), *type) == std::end(k_kinds))
            continue;
        EffectSetting s;
        s.id = std::string(*property);
        s.label = std::string(attribute(tag, "label").value_or(*property));
        s.kind = std::string(*type);
        // A missing bound and one that isn't a number end up the same: min="abc" gives 0, and
        // max="abc" gives 100.
        if (auto m = attribute(tag, "min"))
            s.min = parse_decimal(*m).value_or(0);
        if (auto m = attribute(tag, "max"))
            s.max = parse_decimal(*m).value_or(100);
        if (auto v = attribute(tag, "values"))
            s.values = split_values(*v);
        s.default_value = std::string(attribute(tag, "default").value_or(""));
        out.push_back(std::move(s));
    }
    return out;
}

// The order is built-in effects, the user's own, then the library sorted by name. Two disk effects
// with the same name both stay; only library entries are checked against the disk names.
std::vector<RgbEffect> list_rgb_effects(const RgbSources& sources) {
    std::vector<RgbEffect> out;
    if (auto install = newest_install(sources.engine_dir))
        scan(*install / "Signal-x64" / "Effects", "built-in", out);
    if (sources.own_dir)
        scan(*sources.own_dir, "yours", out);

    auto text = base::read_regular_file(sources.library_file, 16u << 20);
    if (!text || !base::is_valid_utf8(*text))
        return out;
    auto parsed = base::parse_file_json(*text);
    if (!parsed || !parsed->is_object())
        return out;
    std::set<std::string> disk_names;
    for (const auto& e : out)
        disk_names.insert(lower_ascii(e.name));
    std::vector<std::pair<std::string, RgbEffect>> library;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (auto e = library_effect(it.value(), disk_names)) {
            // The lowered name is worked out once per entry and kept beside it, so the sort
            // doesn't lower names at each comparison.
            std::string key = base::to_lower(e->name);
            library.emplace_back(std::move(key), std::move(*e));
        }
    }
    // A stable sort keeps entries with equal keys in the order they were read.
    std::stable_sort(library.begin(), library.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, e] : library)
        out.push_back(std::move(e));
    return out;
}

std::vector<RgbEffect> list_rgb_effects() {
    return list_rgb_effects(rgb_sources());
}

std::string rgb_effects_json(const std::vector<RgbEffect>& effects) {
    // Made as an array explicitly, because a default JSON value would be written as null when
    // there are no effects.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& e : effects) {
        nlohmann::ordered_json settings = nlohmann::ordered_json::array();
        for (const auto& s : e.settings) {
            settings.push_back({{"id", s.id},
                                {"label", s.label},
                                {"kind", s.kind},
                                {"min", s.min},
                                {"max", s.max},
                                {"values", s.values},
                                {"default", s.default_value}});
        }
        list.push_back({{"name", e.name},
                        {"description", e.description},
                        {"image", e.image},
                        {"kind", e.kind},
                        {"requiresPro", e.requires_pro},
                        {"tags", e.tags},
                        {"settings", std::move(settings)}});
    }
    // Written on one line with non-ASCII characters kept. The replace handler puts U+FFFD in place
    // of invalid UTF-8, where the default handler would throw.
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace shell::devices
