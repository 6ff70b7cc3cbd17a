// Defaults and record tables of the settings record. A table lists the members in declaration
// order, which is the order of every writer and of the array form.
#include <algorithm>
#include <iterator>

#include "base/codec.h"
#include "shell/settings/settings.h"

namespace shell::settings {

using base::codec::field;
using base::codec::Table;
using base::codec::table;

// Settings{} takes its values from the type's own declaration, so a default is changed there and
// not here. The same holds for the other functions below that return empty braces.
Settings default_settings() {
    return Settings{};
}
// The Theme table is given this function's address, so a theme that arrives in part is completed
// from the same values a fresh one starts with. A change to the defaults therefore also changes
// how older, partial themes read.
Theme default_theme() {
    return Theme{};
}
WallpaperSpec default_wallpaper_spec() {
    return WallpaperSpec{};
}
Surfaces default_surfaces() {
    return Surfaces{};
}
// Starts from the type's own defaults and replaces opacity alone, so tint, blur and glow come out
// the same whatever is asked for. The number is stored as given, without clamping; its range is up
// to the caller.
SurfaceStyle default_surface_style(float opacity) {
    SurfaceStyle s;
    s.opacity = opacity;
    return s;
}
BarSettings default_bar_settings() {
    return BarSettings{};
}
BarModules default_bar_modules() {
    return BarModules{};
}
LauncherSettings default_launcher_settings() {
    return LauncherSettings{};
}
WmSettings default_wm_settings() {
    return WmSettings{};
}
DockSettings default_dock_settings() {
    return DockSettings{};
}
GameProfile default_game_profile() {
    return GameProfile{};
}
MotionSettings default_motion_settings() {
    return MotionSettings{};
}
EqSettings default_eq_settings() {
    return EqSettings{};
}
EqPreset default_eq_preset() {
    return EqPreset{};
}
HomeSettings default_home_settings() {
    return HomeSettings{};
}
BuddySettings default_buddy_settings() {
    return BuddySettings{};
}
StartSettings default_start_settings() {
    return StartSettings{};
}
SoundSettings default_sound_settings() {
    return SoundSettings{};
}
CursorSettings default_cursor_settings() {
    return CursorSettings{};
}
AutoLook default_auto_look() {
    return AutoLook{};
}

bool is_hex_colour(std::string_view c) {
    // The length is tested first so that c[0] is never read from an empty view. "#1A2b3C" has 7
    // characters and passes; "#fff" has 4 and "#11223344" has 9, so both are refused.
    if (c.size() != 7 || c[0] != '#') {
        return false;
    }
    for (char h : c.substr(1)) {
        // Plain range tests take both letter cases and also cope with a negative char, which the C
        // character functions don't accept. "#12345g" fails here on its last character.
        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) {
            return false;
        }
    }
    return true;
}

// For the member accent the text reads "accent" is missing or not a #rrggbb colour, with the
// quotes included. One wording covers an absent value and a malformed one, so callers needn't tell
// them apart.
std::string not_a_colour_text(std::string_view member) {
    return "\"" + std::string(member) + "\" is missing or not a #rrggbb colour";
}

// Neither name is in the list of is_widget_kind, so a stored widget of such a kind is recognised
// here and refused there. Keep the two sets apart, or a kind would count as both retired and
// current.
bool is_retired_widget_kind(std::string_view kind) {
    return kind == "pipes" || kind == "aquarium";
}

// The match is exact and case-sensitive: "clock" is found, while "Clock" and an empty text are
// not. The order of the names has no effect on the answer.
bool is_widget_kind(std::string_view kind) {
    // Being static constexpr, the array is not rebuilt on each call, and its views point at
    // literals that live as long as the program.
    static constexpr std::string_view k_kinds[] = {
        "today", "clock",  "monitor",    "weather",   "media",      "focus",
        "todo",  "buddy",  "note",       "countdown", "timetable",  "progress",
        "pet",   "doodle", "games",      "decide",    "worldclock", "moon",
        "fetch", "user",   "visualiser", "rain",      "lava"};
    // find returns the end of the array when nothing matches. The bounds come from the array
    // itself, so a new kind needs no count to be updated.
    return std::find(std::begin(k_kinds), std::end(k_kinds), kind) != std::end(k_kinds);
}

namespace {

// Supplies a default function for record types that have no default_ function of their own here.
// Each type used gives a separate function, whose address can be handed to table().
template <class R>
R value_default() {
    // The braces matter: a plain "R r;" would leave a number without an initialiser indeterminate,
    // where R{} sets it to zero.
    return R{};
}

// A given surface object completes itself from the generic style, not from the surface's own.
SurfaceStyle generic_surface_style() {
    // A table takes the address of a function without arguments, and default_surface_style needs
    // one, so the opacity is bound here.
    return default_surface_style(0.85f);
}

}  // namespace

// The pointer serves only to pick the overload by its type. It has no name and is not read, so a
// null pointer of the right type is enough; the overloads below work the same way.
const Table& codec_table(const SurfaceStyle*) {
    // A local static is built on the first call, and the language makes other threads wait until
    // that is done. It can thus be used from another static's initialiser too. As an example of
    // the defaults, an object that gives just a tint comes out with opacity 0.85.
    static const Table t = table<SurfaceStyle>("SurfaceStyle", &generic_surface_style,
                                               {
                                                   field<&SurfaceStyle::style>("style"),
                                                   field<&SurfaceStyle::tint>("tint"),
                                                   field<&SurfaceStyle::opacity>("opacity"),
                                                   field<&SurfaceStyle::blur>("blur"),
                                                   field<&SurfaceStyle::glow>("glow"),
                                               });
    // The reference stays valid for the rest of the run, so a caller can keep it without copying
    // the table.
    return t;
}

const Table& codec_table(const Surfaces*) {
    // Two levels of defaults meet here. A surface left out altogether keeps what Surfaces{} gives
    // it, while one that is given in part is completed by the table above. An empty object for
    // dock therefore need not equal a missing dock: it takes opacity 0.85 whatever the dock's own
    // default is.
    static const Table t = table<Surfaces>("Surfaces", &default_surfaces,
                                           {
                                               field<&Surfaces::bar>("bar"),
                                               field<&Surfaces::dock>("dock"),
                                               field<&Surfaces::launcher>("launcher"),
                                               field<&Surfaces::settings>("settings"),
                                               field<&Surfaces::looks>("looks"),
                                               field<&Surfaces::login>("login"),
                                               field<&Surfaces::popups>("popups"),
                                               field<&Surfaces::widgets>("widgets"),
                                           });
    return t;
}

const Table& codec_table(const WallpaperSpec*) {
    // No row depends on kind, so the path, the colour and the gradient values are kept side by
    // side. Switching kind back and forth doesn't by itself lose the values of the other kinds.
    static const Table t =
        table<WallpaperSpec>("WallpaperSpec", &default_wallpaper_spec,
                             {
                                 field<&WallpaperSpec::kind>("kind"),
                                 field<&WallpaperSpec::path>("path"),
                                 field<&WallpaperSpec::color>("color"),
                                 field<&WallpaperSpec::gradientFrom>("gradientFrom"),
                                 field<&WallpaperSpec::gradientTo>("gradientTo"),
                                 field<&WallpaperSpec::gradientAngle>("gradientAngle"),
                             });
    return t;
}

const Table& codec_table(const Theme*) {
    // The table holds no colour check: accent, background and the rest are carried as they come,
    // and is_hex_colour is a separate call. The keys backdrop, accent and background name the same
    // three texts that BackdropLook carries, so a renamed key has to be considered there as well.
    static const Table t = table<Theme>("Theme", &default_theme,
                                        {
                                            field<&Theme::name>("name"),
                                            field<&Theme::accent>("accent"),
                                            field<&Theme::background>("background"),
                                            field<&Theme::surface>("surface"),
                                            field<&Theme::foreground>("foreground"),
                                            field<&Theme::muted>("muted"),
                                            field<&Theme::border>("border"),
                                            field<&Theme::barOpacity>("barOpacity"),
                                            field<&Theme::launcherOpacity>("launcherOpacity"),
                                            field<&Theme::font>("font"),
                                            field<&Theme::monoFont>("monoFont"),
                                            field<&Theme::radius>("radius"),
                                            field<&Theme::blur>("blur"),
                                            field<&Theme::animationMs>("animationMs"),
                                            field<&Theme::wallpaper>("wallpaper"),
                                            field<&Theme::surfaces>("surfaces"),
                                            field<&Theme::shape>("shape"),
                                            field<&Theme::backdrop>("backdrop"),
                                        });
    return t;
}

const Table& codec_table(const BarModules*) {
    // In the array form the position alone tells the sides apart: value 0 is left, 1 is center and
    // 2 is right. Reordering the rows would move modules to another side when such an array is
    // read.
    static const Table t = table<BarModules>("BarModules", &default_bar_modules,
                                             {
                                                 field<&BarModules::left>("left"),
                                                 field<&BarModules::center>("center"),
                                                 field<&BarModules::right>("right"),
                                             });
    return t;
}

const Table& codec_table(const BarSettings*) {
    // showBattery is the one row in these tables that sets a field option; the others use the
    // defaults. Keep the option with the row when rows are moved or copied. LookShell holds a
    // BarSettings too, so a change of key or order here reaches saved looks as well as the
    // settings.
    static const Table t = table<BarSettings>(
        "BarSettings", &default_bar_settings,
        {
            field<&BarSettings::enabled>("enabled"),
            field<&BarSettings::height>("height"),
            field<&BarSettings::hideTaskbar>("hideTaskbar"),
            field<&BarSettings::showSeconds>("showSeconds"),
            field<&BarSettings::clock24h>("clock24h"),
            field<&BarSettings::bottomEdge>("bottomEdge"),
            field<&BarSettings::position>("position"),
            field<&BarSettings::style>("style"),
            field<&BarSettings::autohide>("autohide"),
            field<&BarSettings::timeFormat>("timeFormat"),
            field<&BarSettings::workspacesShown>("workspacesShown"),
            field<&BarSettings::modules>("modules"),
            field<&BarSettings::showBattery>("showBattery", {.value_missing_is_absent = true}),
            field<&BarSettings::dynamicIsland>("dynamicIsland"),
            field<&BarSettings::hideForBrowser>("hideForBrowser"),
            field<&BarSettings::islandBg>("islandBg"),
            field<&BarSettings::islandColor>("islandColor"),
            field<&BarSettings::islandOpacity>("islandOpacity"),
            field<&BarSettings::bgFx>("bgFx"),
        });
    return t;
}

const Table& codec_table(const LauncherSettings*) {
    // tapOpens stands between the two hotkeys, so in the array form hotkey is value 0 and
    // looksHotkey is value 2, not 1.
    static const Table t =
        table<LauncherSettings>("LauncherSettings", &default_launcher_settings,
                                {
                                    field<&LauncherSettings::hotkey>("hotkey"),
                                    field<&LauncherSettings::tapOpens>("tapOpens"),
                                    field<&LauncherSettings::looksHotkey>("looksHotkey"),
                                });
    return t;
}

const Table& codec_table(const WmSettings*) {
    // Order matters most where neighbours look alike: gapInner is value 3 and gapOuter value 4 of
    // the array form. Swapping their rows would exchange the gaps read from an array, while an
    // object, read by key, would show no difference.
    static const Table t = table<WmSettings>("WmSettings", &default_wm_settings,
                                             {
                                                 field<&WmSettings::workspaces>("workspaces"),
                                                 field<&WmSettings::tiling>("tiling"),
                                                 field<&WmSettings::layout>("layout"),
                                                 field<&WmSettings::gapInner>("gapInner"),
                                                 field<&WmSettings::gapOuter>("gapOuter"),
                                                 field<&WmSettings::masterRatio>("masterRatio"),
                                                 field<&WmSettings::focusBorder>("focusBorder"),
                                                 field<&WmSettings::terminal>("terminal"),
                                                 field<&WmSettings::floatRules>("floatRules"),
                                             });
    return t;
}

const Table& codec_table(const PinnedApp*) {
    // Two rows and no default function of its own: value_default supplies an empty PinnedApp. An
    // entry that gives just a name keeps the appId that PinnedApp{} has, so code using the list
    // has to expect that value.
    static const Table t = table<PinnedApp>("PinnedApp", &value_default<PinnedApp>,
                                            {
                                                field<&PinnedApp::name>("name"),
                                                field<&PinnedApp::appId>("appId"),
                                            });
    return t;
}

const Table& codec_table(const DockSettings*) {
    // LookShell contains a DockSettings, so these keys are also part of saved looks. After a key
    // is renamed, files written earlier still hold the old one, and the member falls back to its
    // default when they are read.
    static const Table t = table<DockSettings>("DockSettings", &default_dock_settings,
                                               {
                                                   field<&DockSettings::enabled>("enabled"),
                                                   field<&DockSettings::autohide>("autohide"),
                                                   field<&DockSettings::iconSize>("iconSize"),
                                                   field<&DockSettings::pinned>("pinned"),
                                                   field<&DockSettings::magnify>("magnify"),
                                                   field<&DockSettings::position>("position"),
                                                   field<&DockSettings::winKey>("winKey"),
                                               });
    return t;
}

const Table& codec_table(const Favourite*) {
    // The seven rows match the first seven of LiveSaved in key and order. Code that turns one
    // record into the other can rely on the names, but the tables are separate and a change here
    // doesn't carry over.
    static const Table t = table<Favourite>("Favourite", &value_default<Favourite>,
                                            {
                                                field<&Favourite::id>("id"),
                                                field<&Favourite::source>("source"),
                                                field<&Favourite::path>("path"),
                                                field<&Favourite::thumb>("thumb"),
                                                field<&Favourite::author>("author"),
                                                field<&Favourite::authorUrl>("authorUrl"),
                                                field<&Favourite::pageUrl>("pageUrl"),
                                            });
    return t;
}

const Table& codec_table(const WallpaperSettings*) {
    // Each row ties a member, checked by the compiler, to a key that is plain text. Renaming the
    // C++ member leaves stored files readable as long as the text stays; changing the text does
    // not, even though everything still compiles.
    static const Table t = table<WallpaperSettings>(
        "WallpaperSettings", &value_default<WallpaperSettings>,
        {
            field<&WallpaperSettings::unsplashKeyProtected>("unsplashKeyProtected"),
            field<&WallpaperSettings::favourites>("favourites"),
            field<&WallpaperSettings::rotate>("rotate"),
            field<&WallpaperSettings::rotateMinutes>("rotateMinutes"),
            field<&WallpaperSettings::regeneratePalette>("regeneratePalette"),
            field<&WallpaperSettings::livePath>("livePath"),
            field<&WallpaperSettings::livePauseFullscreen>("livePauseFullscreen"),
            field<&WallpaperSettings::livePauseBattery>("livePauseBattery"),
            field<&WallpaperSettings::folder>("folder"),
        });
    return t;
}

const Table& codec_table(const GameProfile*) {
    // width, height and hz are values 2, 3 and 4 of the array form. A mixed-up order here would
    // still compile and would turn 1920 by 1080 into 1080 by 1920 when an array is read.
    static const Table t =
        table<GameProfile>("GameProfile", &default_game_profile,
                           {
                               field<&GameProfile::name>("name"),
                               field<&GameProfile::exe>("exe"),
                               field<&GameProfile::width>("width"),
                               field<&GameProfile::height>("height"),
                               field<&GameProfile::hz>("hz"),
                               field<&GameProfile::scaling>("scaling"),
                               field<&GameProfile::foregroundOnly>("foregroundOnly"),
                               field<&GameProfile::enabled>("enabled"),
                           });
    return t;
}

const Table& codec_table(const WeatherSettings*) {
    // WidgetSet has a WeatherSettings as well, so both keys also occur in the layouts files and in
    // a look's savedWidgets. City is value 0 of the array form, fahrenheit value 1.
    static const Table t =
        table<WeatherSettings>("WeatherSettings", &value_default<WeatherSettings>,
                               {
                                   field<&WeatherSettings::city>("city"),
                                   field<&WeatherSettings::fahrenheit>("fahrenheit"),
                               });
    return t;
}

const Table& codec_table(const MotionSettings*) {
    // reduce and off are independent rows, and the table sets no precedence between them. Both can
    // be set in one record, so the code that plays animations has to decide which one counts.
    static const Table t =
        table<MotionSettings>("MotionSettings", &default_motion_settings,
                              {
                                  field<&MotionSettings::reduce>("reduce"),
                                  field<&MotionSettings::off>("off"),
                                  field<&MotionSettings::animateTiling>("animateTiling"),
                              });
    return t;
}

const Table& codec_table(const Place*) {
    // The array form is monitor, fx, fy. As the last two stand next to each other, swapping their
    // rows would exchange them without any error if both hold the same type.
    static const Table t = table<Place>("Place", &value_default<Place>,
                                        {
                                            field<&Place::monitor>("monitor"),
                                            field<&Place::fx>("fx"),
                                            field<&Place::fy>("fy"),
                                        });
    return t;
}

const Table& codec_table(const Widget*) {
    // The kind is an ordinary row here, with no link to is_widget_kind or is_retired_widget_kind.
    // Whoever needs to sort out unknown or retired kinds has to call those after reading. Widgets
    // are also stored in LookShell and WidgetSet, so a new row changes looks and layouts files
    // too.
    static const Table t = table<Widget>("Widget", &value_default<Widget>,
                                         {
                                             field<&Widget::kind>("kind"),
                                             field<&Widget::enabled>("enabled"),
                                             field<&Widget::x>("x"),
                                             field<&Widget::y>("y"),
                                             field<&Widget::w>("w"),
                                             field<&Widget::h>("h"),
                                             field<&Widget::style>("style"),
                                             field<&Widget::lines>("lines"),
                                             field<&Widget::place>("place"),
                                         });
    return t;
}

const Table& codec_table(const EqPreset*) {
    // EqPreset is a record of its own with a key gains, just as EqSettings has one. The keys need
    // to be distinct within a table, not between tables.
    static const Table t = table<EqPreset>("EqPreset", &default_eq_preset,
                                           {
                                               field<&EqPreset::name>("name"),
                                               field<&EqPreset::gains>("gains"),
                                           });
    return t;
}

const Table& codec_table(const EqSettings*) {
    // preset and gains are stored side by side, and nothing in the table keeps them in step. Code
    // that changes the preset has to set the gains itself if they are meant to follow.
    static const Table t = table<EqSettings>("EqSettings", &default_eq_settings,
                                             {
                                                 field<&EqSettings::enabled>("enabled"),
                                                 field<&EqSettings::preset>("preset"),
                                                 field<&EqSettings::gains>("gains"),
                                                 field<&EqSettings::custom>("custom"),
                                             });
    return t;
}

const Table& codec_table(const HomeSettings*) {
    // LookShell carries a whole HomeSettings, so members such as touchSetup and lightOnBattery are
    // part of a saved look's shell too. A member added here for the settings alone would travel
    // with looks in the same way.
    static const Table t =
        table<HomeSettings>("HomeSettings", &default_home_settings,
                            {
                                field<&HomeSettings::gameMode>("gameMode"),
                                field<&HomeSettings::light>("light"),
                                field<&HomeSettings::hideWidgetsCovered>("hideWidgetsCovered"),
                                field<&HomeSettings::stars>("stars"),
                                field<&HomeSettings::starsSpeed>("starsSpeed"),
                                field<&HomeSettings::starsAmount>("starsAmount"),
                                field<&HomeSettings::lightOnBattery>("lightOnBattery"),
                                field<&HomeSettings::settingsBg>("settingsBg"),
                                field<&HomeSettings::settingsBgDim>("settingsBgDim"),
                                field<&HomeSettings::settingsBgBlur>("settingsBgBlur"),
                                field<&HomeSettings::touchSetup>("touchSetup"),
                            });
    return t;
}

const Table& codec_table(const WidgetLayout*) {
    // This record is held by LookShell and by WidgetSet, so its rows shape looks and layouts files
    // besides the settings. Adding a row at the end keeps the array positions of the older ones:
    // locked stays 0 and guides stays 4.
    static const Table t = table<WidgetLayout>("WidgetLayout", &value_default<WidgetLayout>,
                                               {
                                                   field<&WidgetLayout::locked>("locked"),
                                                   field<&WidgetLayout::snap>("snap"),
                                                   field<&WidgetLayout::grid>("grid"),
                                                   field<&WidgetLayout::showGrid>("showGrid"),
                                                   field<&WidgetLayout::guides>("guides"),
                                               });
    return t;
}

const Table& codec_table(const BuddySettings*) {
    // BuddySettings is part of WidgetSet too. The table puts no bounds on count, so a limit has to
    // be applied by the code that uses the number.
    static const Table t = table<BuddySettings>("BuddySettings", &default_buddy_settings,
                                                {
                                                    field<&BuddySettings::count>("count"),
                                                    field<&BuddySettings::mode>("mode"),
                                                });
    return t;
}

const Table& codec_table(const StartSettings*) {
    // winKey is also a key of DockSettings. The two are read and written apart from each other, so
    // setting one leaves the other as it was; any rule between them belongs to their users.
    static const Table t = table<StartSettings>("StartSettings", &default_start_settings,
                                                {
                                                    field<&StartSettings::winKey>("winKey"),
                                                    field<&StartSettings::layout>("layout"),
                                                    field<&StartSettings::effect>("effect"),
                                                });
    return t;
}

const Table& codec_table(const SoundSettings*) {
    // off is a key of MotionSettings as well, but the rows name members of different types and
    // share nothing. volume is carried without a range check.
    static const Table t = table<SoundSettings>("SoundSettings", &default_sound_settings,
                                                {
                                                    field<&SoundSettings::enabled>("enabled"),
                                                    field<&SoundSettings::volume>("volume"),
                                                    field<&SoundSettings::theme>("theme"),
                                                    field<&SoundSettings::off>("off"),
                                                });
    return t;
}

const Table& codec_table(const LiveSaved*) {
    // tags comes after the seven rows shared with Favourite. Placed at the end it leaves their
    // array positions alone; put in front, it would shift id from value 0 to value 1.
    static const Table t = table<LiveSaved>("LiveSaved", &value_default<LiveSaved>,
                                            {
                                                field<&LiveSaved::id>("id"),
                                                field<&LiveSaved::source>("source"),
                                                field<&LiveSaved::path>("path"),
                                                field<&LiveSaved::thumb>("thumb"),
                                                field<&LiveSaved::author>("author"),
                                                field<&LiveSaved::authorUrl>("authorUrl"),
                                                field<&LiveSaved::pageUrl>("pageUrl"),
                                                field<&LiveSaved::tags>("tags"),
                                            });
    return t;
}

const Table& codec_table(const LiveBrowserSettings*) {
    // The table starts from value_default, so a record that has never been saved begins with
    // whatever LiveBrowserSettings{} holds. The full member names, Protected included, are the
    // stored keys.
    static const Table t = table<LiveBrowserSettings>(
        "LiveBrowserSettings", &value_default<LiveBrowserSettings>,
        {
            field<&LiveBrowserSettings::pexelsKeyProtected>("pexelsKeyProtected"),
            field<&LiveBrowserSettings::pixabayKeyProtected>("pixabayKeyProtected"),
            field<&LiveBrowserSettings::likedTags>("likedTags"),
            field<&LiveBrowserSettings::saved>("saved"),
        });
    return t;
}

const Table& codec_table(const CursorSettings*) {
    // style and shape are neighbours at values 0 and 1 of the array form, easy to confuse when
    // editing. As in a theme, color is not checked by the table.
    static const Table t = table<CursorSettings>("CursorSettings", &default_cursor_settings,
                                                 {
                                                     field<&CursorSettings::style>("style"),
                                                     field<&CursorSettings::shape>("shape"),
                                                     field<&CursorSettings::size>("size"),
                                                     field<&CursorSettings::color>("color"),
                                                     field<&CursorSettings::shadow>("shadow"),
                                                 });
    return t;
}

const Table& codec_table(const AutoLook*) {
    // city and place are separate rows, as are lat and lon, and the table doesn't derive one from
    // another. Code that changes the city has to update the rest itself. lat is value 8 and lon
    // value 9 of the array form.
    static const Table t = table<AutoLook>("AutoLook", &default_auto_look,
                                           {
                                               field<&AutoLook::enabled>("enabled"),
                                               field<&AutoLook::day>("day"),
                                               field<&AutoLook::night>("night"),
                                               field<&AutoLook::dayAt>("dayAt"),
                                               field<&AutoLook::nightAt>("nightAt"),
                                               field<&AutoLook::sun>("sun"),
                                               field<&AutoLook::city>("city"),
                                               field<&AutoLook::place>("place"),
                                               field<&AutoLook::lat>("lat"),
                                               field<&AutoLook::lon>("lon"),
                                           });
    return t;
}

const Table& codec_table(const Countdown*) {
    // title comes first, then date and time, so an array that starts with the date would put it
    // into the title. WidgetSet stores a Countdown too, which makes these keys part of the layouts
    // files.
    static const Table t = table<Countdown>("Countdown", &value_default<Countdown>,
                                            {
                                                field<&Countdown::title>("title"),
                                                field<&Countdown::date>("date"),
                                                field<&Countdown::time>("time"),
                                            });
    return t;
}

const Table& codec_table(const Settings*) {
    // The root of the settings record, with 35 rows. A member without a row here is neither
    // written nor read, so after a save and a load it is back at its default. A new member needs
    // its row at the place where it is declared; one put in the middle also moves the array
    // positions of those after it.
    static const Table t =
        table<Settings>("Settings", &default_settings,
                        {
                            field<&Settings::theme>("theme"),
                            field<&Settings::bar>("bar"),
                            field<&Settings::launcher>("launcher"),
                            field<&Settings::wm>("wm"),
                            field<&Settings::dock>("dock"),
                            field<&Settings::wallpaper>("wallpaper"),
                            field<&Settings::startWithWindows>("startWithWindows"),
                            field<&Settings::games>("games"),
                            field<&Settings::weather>("weather"),
                            field<&Settings::motion>("motion"),
                            field<&Settings::widgets>("widgets"),
                            field<&Settings::eq>("eq"),
                            field<&Settings::loginLayout>("loginLayout"),
                            field<&Settings::home>("home"),
                            field<&Settings::widgetLayout>("widgetLayout"),
                            field<&Settings::buddy>("buddy"),
                            field<&Settings::start>("start"),
                            field<&Settings::lockFollowsLook>("lockFollowsLook"),
                            field<&Settings::sounds>("sounds"),
                            field<&Settings::rgbLast>("rgbLast"),
                            field<&Settings::rgbParams>("rgbParams"),
                            field<&Settings::weLast>("weLast"),
                            field<&Settings::whatsNewSeen>("whatsNewSeen"),
                            field<&Settings::termsAccepted>("termsAccepted"),
                            field<&Settings::tutorialDone>("tutorialDone"),
                            field<&Settings::liveBrowser>("liveBrowser"),
                            field<&Settings::cursorsStatic>("cursorsStatic"),
                            field<&Settings::cursor>("cursor"),
                            field<&Settings::autoLook>("autoLook"),
                            field<&Settings::starredLooks>("starredLooks"),
                            field<&Settings::note>("note"),
                            field<&Settings::countdown>("countdown"),
                            field<&Settings::manualUpdates>("manualUpdates"),
                            field<&Settings::activeLook>("activeLook"),
                            field<&Settings::builtinLayouts>("builtinLayouts"),
                        });
    return t;
}

// ---- JSON forms ----

base::Result<Settings> parse_settings(std::string_view text) {
    // A failure comes back as the Result's error, and no default settings are put in its place.
    // The caller has to test the Result first and decide itself whether to fall back to
    // default_settings.
    return base::codec::read_text<Settings>(text);
}

std::string settings_to_pretty_json(const Settings& s) {
    // The text is built from the Settings table, so it can be read back with parse_settings.
    return base::codec::write_text(s, base::codec::Layout::Pretty);
}

std::string settings_to_json(const Settings& s) {
    // The layout argument is the one difference from the pretty form. Keys, values and order come
    // from the same table, so either text yields the same record.
    return base::codec::write_text(s, base::codec::Layout::Compact);
}

base::Result<Settings> decode_settings(const base::Json& value) {
    // The current settings are not passed in, so this doesn't merge. A value that holds just a
    // theme gives a full record with defaults elsewhere, and storing it as it is would reset the
    // bar, the dock and the rest.
    return base::codec::decode_value<Settings>(value, base::codec::ValueMode::Page);
}

base::Json settings_to_value(const Settings& s) {
    // Builds the JSON value directly, with no text in between, from the rows that the text writers
    // use.
    return base::codec::encode_value(s);
}

base::Result<Settings> decode_settings_backup_value(const base::Json& value) {
    // Differs from decode_settings in the mode alone. Keep the two calls apart: a value from a
    // page goes through Page, one out of a backup through Backup, and the codec may treat the same
    // input differently.
    return base::codec::decode_value<Settings>(value, base::codec::ValueMode::Backup);
}

}  // namespace shell::settings
