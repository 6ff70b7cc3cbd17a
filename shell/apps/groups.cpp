/*
 * Keeps the launcher's groups: it reads and writes the groups file, turns group names into folder
 * names, and picks an automatic group for an app. Loading and saving both add the missing built-in
 * groups, so each id that classify_app_group can return has a group in the file. Saving also
 * cleans names and drops assignments to unknown groups before it writes. Classification looks at
 * lower-cased text in a fixed order of tests, where the first match wins. Its one shared state is
 * the list of registered browsers, read from the registry once and guarded by a lock.
 */
#include "shell/apps/groups.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "base/file.h"
#include "base/utf.h"
#include "shell/apps/store.h"
#include "shell/settings/data_dir.h"
#include "win/registry.h"

namespace shell::apps {
namespace {

using base::codec::field;
using base::codec::Table;

GroupsFile empty_groups_file() {
    return {};
}
Group empty_group() {
    return {};
}

// The ids are the very strings classify_app_group returns, so an id changed here must change there
// too. The array size must follow the rows: with too few rows the rest would be blank groups,
// which add_missing_builtins would then add to the file.
const std::array<Group, 9> k_builtin_groups = {{
    {"games", "Games", "#f28c38"},
    {"launchers", "Launchers", "#9d7cd8"},
    {"browsers", "Browsers", "#1793d1"},
    {"chat", "Chat", "#5fb37b"},
    {"creative", "Creative", "#f5a9c4"},
    {"media", "Media", "#e8c45a"},
    {"dev", "Dev", "#88c0d0"},
    {"tools", "Tools", "#7f8796"},
    {"other", "Other", "#5c6370"},
}};

// Compares ids only, so a built-in group that was renamed or recoloured in the file keeps its
// changes. Missing ones go to the end, in the order of the table above.
void add_missing_builtins(GroupsFile& file) {
    for (const Group& b : k_builtin_groups) {
        const bool present = std::any_of(file.groups.begin(), file.groups.end(),
                                         [&](const Group& g) { return g.id == b.id; });
        if (!present) {
            file.groups.push_back(b);
        }
    }
}

// All or nothing: text the codec refuses gives no groups at all, not the part that could be read.
std::optional<GroupsFile> parse_groups_text(std::string_view text) {
    auto parsed = base::codec::read_text<GroupsFile>(text);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(parsed.value());
}

// The test save_groups_file hands on for the file on disk. It uses the same parse as loading, so
// both agree on what counts as readable.
bool groups_text_reads(std::string_view text) {
    return parse_groups_text(text).has_value();
}

}  // namespace

const Table& codec_table(const Group*) {
    static const Table t = base::codec::table<Group>("Group", &empty_group,
                                                     {
                                                         field<&Group::id>("id"),
                                                         field<&Group::name>("name"),
                                                         field<&Group::color>("color"),
                                                     },
                                                     {.all_required = true, .objects_only = true});
    return t;
}

const Table& codec_table(const GroupsFile*) {
    static const Table t = base::codec::table<GroupsFile>("GroupsFile", &empty_groups_file,
                                                          {
                                                              field<&GroupsFile::groups>("groups"),
                                                              field<&GroupsFile::assign>("assign"),
                                                          },
                                                          {.objects_only = true});
    return t;
}

// The view points at a constant table that lives as long as the program, so callers may keep it.
std::span<const Group> builtin_groups() {
    return k_builtin_groups;
}

// An exact comparison: "games" is built in, "Games" is not.
bool is_builtin_group(std::string_view id) {
    return std::any_of(k_builtin_groups.begin(), k_builtin_groups.end(),
                       [&](const Group& g) { return g.id == id; });
}

std::filesystem::path groups_file_path() {
    return settings::data_dir() / "groups.json";
}

// A missing file and one that doesn't parse end the same way, as a blank file filled with the nine
// built-in groups. Nothing is written back here.
GroupsFile load_groups_file() {
    GroupsFile file;
    if (auto text = read_text_file(groups_file_path())) {
        if (auto parsed = parse_groups_text(*text)) {
            file = std::move(*parsed);
        }
    }
    add_missing_builtins(file);
    return file;
}

// Works on its own copy and returns it as written. That can differ from what the caller passed, so
// the caller should go on with the result.
base::Result<GroupsFile> save_groups_file(GroupsFile file) {
    add_missing_builtins(file);
    for (Group& g : file.groups) {
        // Blanks are trimmed before the cut to 24, so leading ones don't use up the length. A name
        // of blanks alone ends up empty and takes the id instead.
        g.name = base::utf8_prefix(trim_space(g.name), 24);
        if (g.name.empty()) {
            g.name = g.id;
        }
    }
    // Drops assignments whose group id is not in the file, such as those left by a deleted group.
    // This must follow add_missing_builtins: if the caller left out "games", its assignments would
    // otherwise be lost although the group comes back.
    std::erase_if(file.assign, [&](const auto& entry) {
        return std::none_of(file.groups.begin(), file.groups.end(),
                            [&](const Group& g) { return g.id == entry.second; });
    });
    const auto path = groups_file_path();
    // Has to come before the write below, which replaces whatever stands at this path.
    keep_unreadable_file(path, &groups_text_reads);
    std::string text = base::codec::write_text(file, base::codec::Layout::Pretty);
    if (auto written = base::write_file_atomic(path, text); !written) {
        return base::err(written.error());
    }
    return file;
}

std::string groups_json(const GroupsFile& file) {
    return base::codec::write_text(file, base::codec::Layout::Compact);
}

// Each forbidden character becomes one dash, so "A/B: C" gives "A-B- C". The result may be empty
// or consist of dots alone; group_folder_name handles those cases.
std::string sanitize_file_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        switch (c) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '/':
            case '\\':
            case '|':
            case '?':
            case '*':
                c = '-';
                break;
            default:
                break;
        }
    }
    return trim_space(out);
}

namespace {

// Windows takes these as devices in any folder, with any extension after them and any case.
bool reserved_device_name(std::string_view name) {
    // Only the part before the first dot counts, so "NUL.tar.gz" is tested as "nul". Without a
    // dot, find gives npos and substr takes the whole name.
    std::string stem = base::to_lower(name.substr(0, name.find('.')));
    // Blanks before the dot don't make it another name: "con .txt" is tested as "con".
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    static constexpr std::string_view k_plain[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (std::string_view r : k_plain) {
        if (stem == r) {
            return true;
        }
    }
    // COM1-COM9 and LPT1-LPT9, also with the superscript digits Windows counts among them.
    if (stem.size() < 4 || (!stem.starts_with("com") && !stem.starts_with("lpt"))) {
        return false;
    }
    // One ASCII digit from 1 to 9 and nothing after it, so "com1" is reserved while "com0" and
    // "com10" are not. The superscript digits take more than one byte in UTF-8 and are therefore
    // compared as strings.
    const std::string_view digit = std::string_view(stem).substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\u00b9" ||
           digit == "\u00b2" || digit == "\u00b3";
}

}  // namespace

// Gives a name that can stand as one folder: ".." becomes "__", "con" becomes "_con", and "Games"
// stays as it is.
std::string group_folder_name(std::string_view group_name) {
    std::string name = sanitize_file_name(group_name);
    if (name.find_first_not_of('.') == std::string::npos) {
        // "", "." and ".." name no folder of their own; each dot stands as an underscore.
        return name.empty() ? "_" : std::string(name.size(), '_');
    }
    // Runs on the cleaned name, since replacing and trimming can alter what stands before the
    // first dot. The leading underscore is enough, as "_nul.txt" has the stem "_nul".
    if (reserved_device_name(name)) {
        return "_" + name;
    }
    return name;
}

// ---- classification ----

namespace {

using Words = std::span<const std::string_view>;

// The words in all these lists must be lower case, because they are compared with lower-cased
// text. This list goes by name_word_match, so "steam" takes "Steam" but not "SteamVR".
constexpr std::string_view k_launcher_names[] = {"steam",
                                                 "epic games launcher",
                                                 "riot client",
                                                 "ubisoft connect",
                                                 "modrinth app",
                                                 "minecraft launcher",
                                                 "battle.net",
                                                 "ea app",
                                                 "gog galaxy",
                                                 "xbox",
                                                 "rockstar games launcher",
                                                 "itch",
                                                 "voidstrap",
                                                 "bloxstrap",
                                                 "playnite",
                                                 "heroic games launcher",
                                                 "prism launcher",
                                                 "curseforge",
                                                 "lunar client",
                                                 "amazon games"};
// Chrome, Edge and Brave are not named here; they are found by their program file below or by
// their registered name.
constexpr std::string_view k_browser_names[] = {"opera",           "opera gx",  "firefox",
                                                "mozilla firefox", "vivaldi",   "tor browser",
                                                "waterfox",        "librewolf", "zen browser"};
// Searched in the app's id and target. The leading backslash ties a marker to the start of a file
// name, so "\chrome.exe" doesn't match "notchrome.exe". The last one needs its argument too, as
// launcher.exe alone would fit many programs.
constexpr std::string_view k_browser_exe_markers[] = {
    "\\chrome.exe", "\\msedge.exe",  "\\brave.exe",           "\\firefox.exe",
    "\\opera.exe",  "\\vivaldi.exe", "\\launcher.exe --opera"};
// Searched in the id and target: store links and arguments first, then pieces of install folders.
// The folder pieces have a backslash on both sides so that they match whole folder names.
constexpr std::string_view k_game_link_markers[] = {"steam://rungameid",
                                                    "com.epicgames.launcher://apps",
                                                    "uplay://launch",
                                                    "--launch-product=",
                                                    "\\steamapps\\common\\",
                                                    "\\xboxgames\\",
                                                    "\\ubisoft game launcher\\games\\"};
// Found anywhere in the name. "roblox player" is spelled out because "roblox studio" belongs to
// the creative list, which is tested later.
constexpr std::string_view k_game_titles[] = {
    "valorant",       "minecraft",    "roblox player", "league of legends",
    "fortnite",       "solitaire",    "rocket league", "genshin",
    "osu!",           "terraria",     "among us",      "geometry dash",
    "counter-strike", "apex legends", "rainbow six",   "call of duty"};
constexpr std::string_view k_chat_names[] = {"discord",   "telegram", "whatsapp", "skype",
                                             "teams",     "slack",    "zoom",     "snapchat",
                                             "messenger", "viber"};
// Kept apart from the names above because they also begin other words: found anywhere in a name,
// "signal" would claim "SignalRGB", which is in the tools list.
constexpr std::string_view k_chat_words[] = {"signal", "element"};
constexpr std::string_view k_creative_names[] = {
    "blender",  "capcut",        "obs studio",       "photoshop",     "gimp",  "krita",
    "audacity", "davinci",       "premiere",         "after effects", "paint", "clipchamp",
    "voicemod", "roblox studio", "wallpaper engine", "inkscape",      "figma", "medal"};
constexpr std::string_view k_media_names[] = {"spotify", "vlc",    "films & tv",    "media player",
                                              "music",   "photos", "netflix",       "youtube",
                                              "plex",    "tiktok", "sound recorder"};
// The blank in "git " keeps "GitHub" from matching. The bare name "git" has no blank after it, so
// classify_app_group tests for it separately.
constexpr std::string_view k_dev_names[] = {
    "visual studio", "vs code", "git ",       "git bash", "git cmd",        "git gui", "python",
    "idle",          "pydoc",   "powershell", "terminal", "command prompt", "node.js", "virtualbox",
    "docker",        "wsl",     "intellij",   "pycharm",  "notepad++",      "sublime", "edex-ui"};
// Tested last, so broad words may stand here: "notepad" gets only what "notepad++" in the dev list
// has not taken. The blank after "system" lets "System Information" match but not "Systematic".
constexpr std::string_view k_tool_names[] = {"control panel",
                                             "task manager",
                                             "settings",
                                             "calculator",
                                             "snipping tool",
                                             "registry editor",
                                             "cpu-z",
                                             "aida64",
                                             "msi center",
                                             "armoury crate",
                                             "revo uninstaller",
                                             "winrar",
                                             "7-zip",
                                             "fancontrol",
                                             "malwarebytes",
                                             "eset",
                                             "windows security",
                                             "disk clean-up",
                                             "defragment",
                                             "event viewer",
                                             "services",
                                             "system ",
                                             "notepad",
                                             "clock",
                                             "rainmeter",
                                             "windhawk",
                                             "signalrgb",
                                             "translucenttb",
                                             "equalizer apo",
                                             "nvidia",
                                             "realtek",
                                             "proton",
                                             "mullvad",
                                             "dropbox",
                                             "onedrive",
                                             "windows tools",
                                             "computer management",
                                             "performance monitor",
                                             "resource monitor",
                                             "task scheduler",
                                             "magnifier",
                                             "narrator",
                                             "on-screen keyboard",
                                             "character map",
                                             "recovery drive",
                                             "remote desktop",
                                             "quick assist",
                                             "file explorer"};

// An empty word is found in every text, so the lists must not hold one.
bool contains_any(std::string_view text, Words words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

// The word must be the whole text or be followed by a blank: "steam" matches "steam" and "steam
// support", not "steamvr". The size test comes first, so the character after the word exists when
// it is read.
bool name_word_match(std::string_view text, std::string_view word) {
    return text == word ||
           (text.size() > word.size() && text.starts_with(word) && text[word.size()] == ' ');
}

bool word_matches_any(std::string_view text, Words words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return name_word_match(text, w); });
}

// Guards g_registered_browsers. No value means the registry has not been read yet; an empty list
// means it was read and gave nothing, and it is not read again.
std::mutex g_browsers_lock;
std::optional<std::vector<std::string>> g_registered_browsers;

// Windows' own default browser entry is left out; an empty registered name is skipped too,
// since every name would start with it.
std::vector<std::string> read_registered_browsers() {
    constexpr std::string_view k_key = "SOFTWARE\\Clients\\StartMenuInternet";
    std::vector<std::string> names;
    // Browsers can be registered for the machine or for the user alone, so both roots are read. A
    // root without the key is passed over.
    for (win::RegRoot root : {win::RegRoot::local_machine, win::RegRoot::current_user}) {
        auto subkeys = win::reg_enum_subkeys(root, std::string(k_key));
        if (!subkeys) {
            continue;
        }
        for (const std::string& sub : *subkeys) {
            const std::string key = std::string(k_key) + "\\" + sub;
            auto value = win::reg_get_value(root, key, "", win::k_rrf_rt_reg_sz, 1024 * 2);
            // The subkey's own name stands in when its value can't be read.
            std::string text = value ? value->text : sub;
            // Registry text can carry its closing zeros along. Left in place they would defeat the
            // comparisons below and the prefix test in classify_app_group, as no app name goes on
            // with a zero.
            while (!text.empty() && text.back() == '\0') {
                text.pop_back();
            }
            std::string lower = base::to_lower(text);
            // A browser found under both roots is kept once.
            if (lower.empty() || lower == "internet explorer" ||
                std::find(names.begin(), names.end(), lower) != names.end()) {
                continue;
            }
            names.push_back(std::move(lower));
        }
    }
    return names;
}

// The lock is held during the registry read, so threads arriving together cause one read and the
// others wait. The copy lets the caller go through the names without the lock, even if the list is
// forgotten meanwhile. A browser registered after the first read shows only once the list has been
// forgotten.
std::vector<std::string> registered_browser_names() {
    std::lock_guard g(g_browsers_lock);
    if (!g_registered_browsers) {
        g_registered_browsers = read_registered_browsers();
    }
    return *g_registered_browsers;
}

}  // namespace

// The first test that matches decides, so their order is part of the rules and moving one can
// regroup apps. The result points at a string literal and stays valid. "SignalRGB" with no telling
// id or target passes the chat test, since no blank follows "signal", and ends in "tools".
std::string_view classify_app_group(std::string_view name, std::string_view app_id,
                                    std::string_view target) {
    const std::string n = base::to_lower(name);
    std::string joined(app_id);
    // The blank keeps the end of the id and the start of the target from forming a marker that
    // neither holds.
    joined += ' ';
    joined += target;
    const std::string h = base::to_lower(joined);

    if (h.find("rungameid/431960") != std::string::npos) {
        return "creative";
    }
    // Before the games, since "minecraft launcher" also contains the game title "minecraft".
    if (word_matches_any(n, k_launcher_names)) {
        return "launchers";
    }
    for (const std::string& browser : registered_browser_names()) {
        // A plain prefix without the blank rule, so a registered "firefox" also takes "Firefox
        // Nightly".
        if (n.starts_with(browser)) {
            return "browsers";
        }
    }
    if (word_matches_any(n, k_browser_names) || contains_any(h, k_browser_exe_markers) ||
        h.find("webbrowser") != std::string::npos) {
        return "browsers";
    }
    // A game may be known by how it starts or by its title, so a title missing from the list is
    // still found when its target lies under \steamapps\common\.
    if (contains_any(h, k_game_link_markers) || contains_any(n, k_game_titles)) {
        return "games";
    }
    if (contains_any(n, k_chat_names) || word_matches_any(n, k_chat_words)) {
        return "chat";
    }
    if (contains_any(n, k_creative_names)) {
        return "creative";
    }
    if (contains_any(n, k_media_names)) {
        return "media";
    }
    // Must stay before the tools, whose "notepad" would otherwise take "Notepad++".
    if (contains_any(n, k_dev_names) || n == "git") {
        return "dev";
    }
    if (contains_any(n, k_tool_names)) {
        return "tools";
    }
    return "other";
}

namespace test_hooks {
// The next classification reads the registry again.
void forget_registered_browsers() {
    std::lock_guard g(g_browsers_lock);
    g_registered_browsers.reset();
}
}  // namespace test_hooks

}  // namespace shell::apps
