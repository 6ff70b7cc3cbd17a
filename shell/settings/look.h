#pragma once
// The look record (a saved theme) and the photo card, as far as their records and JSON forms go.
// Applying looks and searching photos belong to their own subsystems.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/codec.h"
#include "shell/settings/settings.h"

namespace shell::settings {

struct Card {
    std::string id, source, thumb, fullUrl, pageUrl, author, authorUrl, resolution;
    float score = 0.0f;
    std::vector<std::string> colors;
    std::string downloadLocation;
    bool operator==(const Card&) const = default;
};

struct WallFilter {
    std::string kind = "none";
    float strength = 0.6f;
    bool operator==(const WallFilter&) const = default;
};

struct LookWallpaper {
    std::string source, art, keywords, path;
    std::optional<Card> card;
    std::string engineId;
    WallFilter filter;
    bool operator==(const LookWallpaper&) const = default;
};

struct LookShell {
    BarSettings bar;
    DockSettings dock;
    std::vector<Widget> widgets;
    WidgetLayout widgetLayout;
    StartSettings start;
    MotionSettings motion;
    HomeSettings home;
    bool lockFollowsLook = false;
    SoundSettings sounds;
    bool operator==(const LookShell&) const = default;
};

struct Lighting {
    std::string effect;
    std::map<std::string, std::string> params;
    bool operator==(const Lighting&) const = default;
};

struct WidgetSet {
    std::vector<Widget> widgets;
    WidgetLayout widgetLayout;
    std::string note;
    Countdown countdown;
    WeatherSettings weather;
    BuddySettings buddy;
    bool operator==(const WidgetSet&) const = default;
};

struct Look {
    std::string id, name, desc;
    bool builtin = false;
    Theme theme;
    LookWallpaper wallpaper;
    std::optional<LookShell> shell;
    std::string thumb, live;
    std::optional<Lighting> lighting;
    std::optional<WidgetSet> savedWidgets;
    bool operator==(const Look&) const = default;
};

// The `theme` argument of the backdrop commands: three texts of the current theme.
struct BackdropLook {
    std::string backdrop, accent, background;
    bool operator==(const BackdropLook&) const = default;
};

LookWallpaper default_look_wallpaper();
WallFilter default_wall_filter();
LookShell default_look_shell();

const base::codec::Table& codec_table(const Card*);
const base::codec::Table& codec_table(const WallFilter*);
const base::codec::Table& codec_table(const LookWallpaper*);
const base::codec::Table& codec_table(const LookShell*);
const base::codec::Table& codec_table(const Lighting*);
const base::codec::Table& codec_table(const WidgetSet*);
const base::codec::Table& codec_table(const Look*);
const base::codec::Table& codec_table(const BackdropLook*);

// Look text (a look file's content, byte-order marks already removed).
base::Result<Look> parse_look_json(std::string_view text);
std::string write_look_json(const Look& look);  // pretty
std::string look_to_json(const Look& look);     // compact
// Page values and the backup value form.
base::Result<Look> decode_look_value(const base::Json& value);
base::Result<Card> decode_card_value(const base::Json& value);
base::Json look_to_value(const Look& look);

// An own look's file; nothing when it is missing, unreadable or not a look. A look read from a
// file is never built in and never plays a "vyre:" video.
std::optional<Look> read_look_file(const std::filesystem::path& path);

// The backdrop commands' argument `theme` out of the call's arguments, or the command's error.
base::Result<BackdropLook> theme_from_value(std::string_view command, const base::Json& args);

}  // namespace shell::settings
