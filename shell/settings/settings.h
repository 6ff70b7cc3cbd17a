#pragma once
// The shell's settings record and its parts, with their defaults. Every JSON form of them
// (config.json, the change event, page values, backups) is driven by the record tables in
// records.cpp through base/codec.h.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/codec.h"

namespace shell::settings {

struct SurfaceStyle {
    std::string style = "glass";
    std::string tint;
    float opacity = 0.85f;
    uint32_t blur = 18;
    bool glow = false;
    bool operator==(const SurfaceStyle&) const = default;
};

// Member initialisers equal the default functions, so a value-initialised record is the default.
struct Surfaces {
    SurfaceStyle bar{"glass", "", 0.78f, 18, false};
    SurfaceStyle dock{"glass", "", 0.8f, 18, false};
    SurfaceStyle launcher{"glass", "", 0.86f, 18, false};
    SurfaceStyle settings{"glass", "", 0.88f, 18, false};
    SurfaceStyle looks{"glass", "", 0.86f, 18, false};
    SurfaceStyle login{"glass", "", 0.45f, 18, true};
    SurfaceStyle popups{"glass", "", 0.9f, 18, false};
    std::optional<SurfaceStyle> widgets;
    bool operator==(const Surfaces&) const = default;
};

struct WallpaperSpec {
    std::string kind = "none";
    std::string path;
    std::string color = "#0f1014";
    std::string gradientFrom = "#0f1014";
    std::string gradientTo = "#1793d1";
    float gradientAngle = 135.0f;
    bool operator==(const WallpaperSpec&) const = default;
};

struct Theme {
    std::string name = "Arch";
    std::string accent = "#1793d1";
    std::string background = "#0f1014";
    std::string surface = "#181a20";
    std::string foreground = "#e6e8ee";
    std::string muted = "#7f8796";
    std::string border = "#2a2e38";
    float barOpacity = 0.82f;
    float launcherOpacity = 0.9f;
    std::string font = "Inter";
    std::string monoFont = "JetBrains Mono";
    uint32_t radius = 8;
    bool blur = true;
    uint32_t animationMs = 160;
    WallpaperSpec wallpaper;
    Surfaces surfaces;
    std::string shape;
    std::string backdrop;
    bool operator==(const Theme&) const = default;
};

struct BarModules {
    std::vector<std::string> left{"launcher", "workspaces", "layout"};
    std::vector<std::string> center{"title"};
    std::vector<std::string> right{"media",   "tray",   "network", "cpu",    "ram",
                                   "battery", "volume", "clock",   "control"};
    bool operator==(const BarModules&) const = default;
};

struct BarSettings {
    bool enabled = true;
    uint32_t height = 32;
    bool hideTaskbar = true;
    bool showSeconds = false;
    bool clock24h = true;
    std::string bottomEdge = "taskbar";
    std::string position = "top";
    std::string style = "solid";
    bool autohide = false;
    std::string timeFormat;
    uint32_t workspacesShown = 5;
    BarModules modules;
    std::optional<bool> showBattery = true;
    bool dynamicIsland = true;
    bool hideForBrowser = true;
    std::string islandBg = "theme";
    std::string islandColor = "#000000";
    float islandOpacity = 0.92f;
    std::string bgFx = "none";
    bool operator==(const BarSettings&) const = default;
};

struct LauncherSettings {
    std::string hotkey = "Alt+Space";
    std::string tapOpens = "settings";
    std::string looksHotkey = "Win+Shift+L";
    bool operator==(const LauncherSettings&) const = default;
};

struct WmSettings {
    bool workspaces = true;
    bool tiling = false;
    std::string layout = "master-stack";
    int32_t gapInner = 8;
    int32_t gapOuter = 10;
    float masterRatio = 0.55f;
    bool focusBorder = true;
    std::string terminal = "wt.exe";
    std::vector<std::string> floatRules{"Calculator", "Taskmgr.exe", "SnippingTool.exe", "#32770",
                                        "OperationStatusWindow"};
    bool operator==(const WmSettings&) const = default;
};

struct PinnedApp {
    std::string name;
    std::string appId;
    bool operator==(const PinnedApp&) const = default;
};

struct DockSettings {
    bool enabled = false;
    bool autohide = true;
    uint32_t iconSize = 44;
    std::vector<PinnedApp> pinned;
    bool magnify = true;
    std::string position = "bottom";
    bool winKey = true;
    bool operator==(const DockSettings&) const = default;
};

struct Favourite {
    std::string id, source, path, thumb, author, authorUrl, pageUrl;
    bool operator==(const Favourite&) const = default;
};

struct WallpaperSettings {
    std::string unsplashKeyProtected;
    std::vector<Favourite> favourites;
    bool rotate = false;
    uint32_t rotateMinutes = 60;
    bool regeneratePalette = false;
    std::string livePath;
    bool livePauseFullscreen = true;
    bool livePauseBattery = true;
    std::string folder;
    bool operator==(const WallpaperSettings&) const = default;
};

struct GameProfile {
    std::string name;
    std::string exe;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hz = 0;
    std::string scaling = "stretch";
    bool foregroundOnly = false;
    bool enabled = true;
    bool operator==(const GameProfile&) const = default;
};

struct WeatherSettings {
    std::string city;
    bool fahrenheit = false;
    bool operator==(const WeatherSettings&) const = default;
};

struct MotionSettings {
    std::string reduce = "auto";
    std::vector<std::string> off;
    bool animateTiling = false;
    bool operator==(const MotionSettings&) const = default;
};

struct Place {
    std::string monitor;
    float fx = 0.0f;
    float fy = 0.0f;
    bool operator==(const Place&) const = default;
};

struct Widget {
    std::string kind;
    bool enabled = false;
    int32_t x = 40;
    int32_t y = 80;
    uint32_t w = 420;
    uint32_t h = 240;
    std::string style;
    std::vector<std::string> lines;
    std::optional<Place> place;
    bool operator==(const Widget&) const = default;
};

struct EqPreset {
    std::string name;
    std::vector<float> gains = std::vector<float>(10, 0.0f);
    bool operator==(const EqPreset&) const = default;
};

struct EqSettings {
    bool enabled = false;
    std::string preset = "Flat";
    std::vector<float> gains = std::vector<float>(10, 0.0f);
    std::vector<EqPreset> custom;
    bool operator==(const EqSettings&) const = default;
};

struct HomeSettings {
    bool gameMode = true;
    bool light = false;
    bool hideWidgetsCovered = false;
    bool stars = false;
    float starsSpeed = 1.0f;
    uint32_t starsAmount = 7;
    bool lightOnBattery = true;
    std::string settingsBg = "glow";
    float settingsBgDim = 0.45f;
    uint32_t settingsBgBlur = 6;
    bool touchSetup = false;
    bool operator==(const HomeSettings&) const = default;
};

struct WidgetLayout {
    bool locked = false;
    bool snap = true;
    uint32_t grid = 16;
    bool showGrid = true;
    bool guides = true;
    bool operator==(const WidgetLayout&) const = default;
};

struct BuddySettings {
    uint32_t count = 1;
    std::string mode = "chill";
    bool operator==(const BuddySettings&) const = default;
};

struct StartSettings {
    bool winKey = true;
    std::string layout = "center";
    std::string effect = "stars";
    bool operator==(const StartSettings&) const = default;
};

struct SoundSettings {
    bool enabled = true;
    float volume = 0.45f;
    std::string theme = "soft";
    std::vector<std::string> off;
    bool operator==(const SoundSettings&) const = default;
};

struct LiveSaved {
    std::string id, source, path, thumb, author, authorUrl, pageUrl;
    std::vector<std::string> tags;
    bool operator==(const LiveSaved&) const = default;
};

struct LiveBrowserSettings {
    std::string pexelsKeyProtected;
    std::string pixabayKeyProtected;
    std::vector<std::string> likedTags;
    std::vector<LiveSaved> saved;
    bool operator==(const LiveBrowserSettings&) const = default;
};

struct CursorSettings {
    std::string style = "classic";
    std::string shape = "sharp";
    uint32_t size = 32;
    std::string color;
    bool shadow = false;
    bool operator==(const CursorSettings&) const = default;
};

struct AutoLook {
    bool enabled = false;
    std::string day = "white";
    std::string night = "ocean";
    std::string dayAt = "07:00";
    std::string nightAt = "19:00";
    bool sun = false;
    std::string city;
    std::string place;
    double lat = 0.0;
    double lon = 0.0;
    bool operator==(const AutoLook&) const = default;
};

struct Countdown {
    std::string title, date, time;
    bool operator==(const Countdown&) const = default;
};

struct Settings {
    Theme theme;
    BarSettings bar;
    LauncherSettings launcher;
    WmSettings wm;
    DockSettings dock;
    WallpaperSettings wallpaper;
    bool startWithWindows = false;
    std::vector<GameProfile> games;
    WeatherSettings weather;
    MotionSettings motion;
    std::vector<Widget> widgets;
    EqSettings eq;
    std::string loginLayout;
    HomeSettings home;
    WidgetLayout widgetLayout;
    BuddySettings buddy;
    StartSettings start;
    bool lockFollowsLook = false;
    SoundSettings sounds;
    std::string rgbLast;
    std::map<std::string, std::string> rgbParams;
    std::string weLast;
    std::string whatsNewSeen;
    std::string termsAccepted;
    bool tutorialDone = false;
    LiveBrowserSettings liveBrowser;
    bool cursorsStatic = false;
    CursorSettings cursor;
    AutoLook autoLook;
    std::vector<std::string> starredLooks;
    std::string note;
    Countdown countdown;
    bool manualUpdates = false;
    std::string activeLook;
    uint32_t builtinLayouts = 0;
    bool operator==(const Settings&) const = default;
};

// ---- defaults ----
Settings default_settings();
Theme default_theme();
WallpaperSpec default_wallpaper_spec();
Surfaces default_surfaces();
SurfaceStyle default_surface_style(float opacity);
BarSettings default_bar_settings();
BarModules default_bar_modules();
LauncherSettings default_launcher_settings();
WmSettings default_wm_settings();
DockSettings default_dock_settings();
GameProfile default_game_profile();
MotionSettings default_motion_settings();
EqSettings default_eq_settings();
EqPreset default_eq_preset();
HomeSettings default_home_settings();
BuddySettings default_buddy_settings();
StartSettings default_start_settings();
SoundSettings default_sound_settings();
CursorSettings default_cursor_settings();
AutoLook default_auto_look();

// ---- record tables (found by the codec through argument-dependent lookup) ----
const base::codec::Table& codec_table(const Settings*);
const base::codec::Table& codec_table(const Theme*);
const base::codec::Table& codec_table(const WallpaperSpec*);
const base::codec::Table& codec_table(const Surfaces*);
const base::codec::Table& codec_table(const SurfaceStyle*);
const base::codec::Table& codec_table(const BarSettings*);
const base::codec::Table& codec_table(const BarModules*);
const base::codec::Table& codec_table(const LauncherSettings*);
const base::codec::Table& codec_table(const WmSettings*);
const base::codec::Table& codec_table(const DockSettings*);
const base::codec::Table& codec_table(const PinnedApp*);
const base::codec::Table& codec_table(const WallpaperSettings*);
const base::codec::Table& codec_table(const Favourite*);
const base::codec::Table& codec_table(const GameProfile*);
const base::codec::Table& codec_table(const WeatherSettings*);
const base::codec::Table& codec_table(const MotionSettings*);
const base::codec::Table& codec_table(const Widget*);
const base::codec::Table& codec_table(const Place*);
const base::codec::Table& codec_table(const EqSettings*);
const base::codec::Table& codec_table(const EqPreset*);
const base::codec::Table& codec_table(const HomeSettings*);
const base::codec::Table& codec_table(const WidgetLayout*);
const base::codec::Table& codec_table(const BuddySettings*);
const base::codec::Table& codec_table(const StartSettings*);
const base::codec::Table& codec_table(const SoundSettings*);
const base::codec::Table& codec_table(const LiveBrowserSettings*);
const base::codec::Table& codec_table(const LiveSaved*);
const base::codec::Table& codec_table(const CursorSettings*);
const base::codec::Table& codec_table(const AutoLook*);
const base::codec::Table& codec_table(const Countdown*);

// ---- JSON forms ----

// Strict reading of config.json's text (byte-order marks already removed): nesting deeper than
// 127 levels, trailing text, repeated keys, nulls and out-of-range numbers are errors.
base::Result<Settings> parse_settings(std::string_view text);
// The record as config.json holds it: pretty, two-space indent, no line feed at the end.
std::string settings_to_pretty_json(const Settings& s);
// The compact form of the change event and of command replies.
std::string settings_to_json(const Settings& s);

// The page value of save_settings (object or array form); the message is the decoder's.
base::Result<Settings> decode_settings(const base::Json& value);
// The backup value forms.
base::Json settings_to_value(const Settings& s);
base::Result<Settings> decode_settings_backup_value(const base::Json& value);

// A theme colour as the scripts and imports take it: "#rrggbb", either case.
bool is_hex_colour(std::string_view c);
// The refusal of a record whose colour member is not one: "\"accent\" is missing or not a
// #rrggbb colour".
std::string not_a_colour_text(std::string_view member);

// The widget kinds that are no longer offered and are dropped on loading.
bool is_retired_widget_kind(std::string_view kind);
// The widget kinds the shell draws; a window for any other would be an empty, invisible one that
// still takes the clicks over its part of the desktop.
bool is_widget_kind(std::string_view kind);

}  // namespace shell::settings
