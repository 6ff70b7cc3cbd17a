// The release notes, newest first: the first entry is the release of the running program.
// An item's go is what a click on it does: open the settings window at a tab, or the looks or
// presets window.

const tab = (name) => Object.freeze({ open_settings: name });
const looks = Object.freeze({ open_looks: true });
const presets = Object.freeze({ open_presets: true });
const item = (icon, title, text, go = null) => Object.freeze({ icon, title, text, go });
const release = (version, date, title, items) => Object.freeze({ version, date, title, items: Object.freeze(items) });

export const k_releases = Object.freeze([
  release("0.3.20", "2026-11-23", "Made for school laptops", [
    item("grid", "Six new widgets", "Timers, a world clock, the moon phase and more join the widget gallery. Place them from Settings, Widgets.", tab("widgets")),
    item("palette", "New widget looks", "Every widget can now wear glass, solid or outline styles that follow your current look.", tab("widgets")),
    item("user", "Touchscreens work properly", "Taps, swipes and long presses now reach the bar, the dock and widgets the way they should on touch laptops."),
    item("dock", "The Win key stays yours", "Choose whether the Win key opens the Vyreshell start menu or Windows' own.", tab("start")),
    item("bolt", "Light mode does more", "Light mode now pauses moving backgrounds and slows live info to save battery on the go.", tab("home")),
    item("play", "Ten new games in the secret corner", "Ten more small games are waiting in the arcade for a quiet minute."),
  ]),
  release("0.3.17", "2026-11-16", "Battery level at a glance", [
    item("battery", "Battery on the bar", "The bar shows how much charge is left, and turns amber when it runs low.", tab("bar")),
  ]),
  release("0.3.16", "2026-11-16", "Better on laptops", [
    item("battery", "Saves power when unplugged", "Vyreshell does less in the background while your laptop runs on battery.", tab("home")),
    item("layout", "Fits small screens", "Panels and menus make room on screens under 1366 pixels wide."),
  ]),
  release("0.3.15", "2026-11-16", "Catch up on what's new", [
    item("star", "What's new after each update", "A short note like this one shows what changed after Vyreshell updates itself.", tab("whatsnew")),
  ]),
  release("0.3.14", "2026-11-16", "A clearer control centre", [
    item("sliders", "Tidier quick settings", "Wi-Fi, Bluetooth, volume and brightness sit in one clear grid."),
    item("moon", "Do not disturb in one click", "Silence notifications right from the control centre."),
  ]),
  release("0.3.13", "2026-11-16", "A bar that fits small screens", [
    item("layout", "Compact bar", "The bar drops its labels and keeps its icons when space runs short.", tab("bar")),
  ]),
  release("0.3.12", "2026-11-16", "Settings that keep up with you", [
    item("sliders", "Changes save as you go", "Settings are stored a moment after each change and apply to every window at once."),
  ]),
  release("0.3.10", "2026-11-16", "Small fixes", [
    item("check", "Steadier start", "Vyreshell starts more reliably after Windows updates."),
    item("refresh", "Fewer flickers", "Windows no longer flash when the bar restarts."),
  ]),
  release("0.3.9", "2026-11-16", "Widgets, made better", [
    item("grid", "Snappier widgets", "Widgets move and resize smoothly and land where you drop them.", tab("widgets")),
    item("lock", "Lock the layout", "Lock widgets in place so a stray click can't move them.", tab("widgets")),
    item("clock", "A better clock", "The clock widget shows seconds and a second time zone if you like.", tab("widgets")),
    item("sun", "Weather that updates", "The weather widget refreshes on its own and shows the next hours.", tab("widgets")),
    item("cpu", "System stats widget", "Watch CPU, memory and network right on the desktop.", tab("sysinfo")),
  ]),
  release("0.3.8", "2026-11-16", "Clearer privacy, terms and your data", [
    item("shield", "Plain-language terms", "The terms now say simply what Vyreshell does and doesn't do.", tab("account")),
    item("lock", "Your data stays yours", "Keys and passwords are stored protected for your Windows account only."),
    item("trash", "Delete your account", "You can remove your online account and everything in it from Settings.", tab("account")),
  ]),
  release("0.3.7", "2026-11-12", "Every look gets its own widgets", [
    item("heart", "Widgets per look", "Switching looks brings along the widgets you arranged for it.", tab("ap:looks")),
    item("refresh", "Reset a look's widgets", "Put a look's widgets back the way they came.", tab("ap:looks")),
  ]),
  release("0.3.6", "2026-11-12", "Every look keeps its own widgets", [
    item("heart", "Looks remember widgets", "Each look saves where its widgets were.", looks),
    item("grid", "Cleaner placement", "Widgets no longer overlap after a look switch."),
    item("image", "Previews with widgets", "Look previews show their widgets too.", presets),
  ]),
  release("0.3.5", "2026-11-12", "A sharper finish, and two new widgets", [
    item("star", "Sharper edges", "Corners and borders render crisply on high-DPI screens."),
    item("calendar", "Calendar widget", "See the month at a glance on your desktop.", tab("widgets")),
    item("tasks", "To-do widget", "Keep a short list of things to do on the desktop.", tab("widgets")),
    item("palette", "Richer accents", "Accent colours carry through buttons, sliders and highlights.", tab("style")),
    item("wave", "Smoother motion", "Animations follow your motion settings everywhere.", tab("style")),
    item("info", "Clearer tips", "Hints explain what each setting changes."),
  ]),
  release("0.3.4", "2026-11-12", "Cleaner widgets that follow your looks", [
    item("grid", "Widgets follow your look", "Widget colours and glass change with your look.", tab("widgets")),
    item("palette", "Matching styles", "Widgets pick up the look's surface style.", tab("style")),
    item("layout", "Tidier edges", "Widgets line up with the screen edges."),
    item("check", "Fewer surprises", "Widgets keep their size after a restart."),
  ]),
  release("0.2.13", "2026-11-11", "Widgets snap without getting stuck", [
    item("grid", "Snapping that lets go", "Widgets snap to the grid but move freely when you drag further.", tab("widgets")),
  ]),
  release("0.2.12", "2026-11-10", "The secret corner got bigger", [
    item("play", "More games", "The arcade has more to play."),
  ]),
  release("0.2.11", "2026-11-10", "More in the secret corner", [
    item("star", "High scores", "The arcade remembers your best scores on this PC."),
  ]),
  release("0.2.10", "2026-11-09", "A little secret", [
    item("play", "A hidden arcade", "Somewhere in Settings, a small arcade is waiting."),
  ]),
  release("0.2.9", "2026-11-09", "Stickman friends and fights", [
    item("user", "Desktop buddies", "Little stick figures can wander along your taskbar.", tab("home")),
    item("bolt", "Play fights", "Buddies spar when there's more than one.", tab("home")),
    item("sliders", "Calm or lively", "Choose how busy your buddies are.", tab("home")),
  ]),
  release("0.2.8", "2026-11-08", "Lighter on memory", [
    item("cpu", "Uses less memory", "Windows that aren't shown are closed until you need them."),
  ]),
  release("0.2.7", "2026-11-08", "The island steps aside for Vyrebrowser", [
    item("globe", "Room for the browser", "The island bar hides while Vyrebrowser is in front.", tab("vyrebrowser")),
    item("globe", "Install Vyrebrowser", "Install the companion browser from Settings, no download needed.", tab("vyrebrowser")),
  ]),
  release("0.2.6", "2026-11-08", "A grid for lining up widgets", [
    item("grid", "Alignment grid", "Show a grid while you move widgets.", tab("widgets")),
    item("layout", "Guides", "Guides appear when widgets line up.", tab("widgets")),
  ]),
  release("0.2.5", "2026-11-08", "Cleaner island bar and widget corners", [
    item("layout", "Cleaner island", "The island bar has tidier spacing.", tab("bar")),
    item("grid", "Rounder corners", "Widget corners follow the look's radius.", tab("style")),
  ]),
  release("0.2.4", "2026-11-08", "Liquid glass on widgets and the island bar", [
    item("star", "Liquid glass", "Widgets and the island bar can wear liquid glass.", tab("style")),
    item("sliders", "Glass strength", "Choose how strong the glass looks.", tab("style")),
  ]),
  release("0.2.3", "2026-11-08", "Liquid glass and a smoother dock", [
    item("star", "Glass surfaces", "Surfaces can be glass, solid or clear.", tab("style")),
    item("dock", "Smoother dock", "The dock magnifies icons smoothly.", tab("dock")),
  ]),
  release("0.2.2", "2026-11-08", "Photo backgrounds and more cursors", [
    item("image", "Photo backgrounds", "Use a photo behind the settings window.", tab("style")),
    item("sliders", "More cursors", "New cursor shapes and sizes.", tab("ap")),
  ]),
  release("0.2.1", "2026-11-08", "A fresh new look and a steadier Vyreshell", [
    item("palette", "A fresh look", "New default colours and fonts.", looks),
    item("check", "Steadier", "Fewer crashes and a watchdog that restores your desktop."),
    item("refresh", "Quick restore", "The taskbar comes back if Vyreshell ever stops."),
    item("heart", "Favourite looks", "Mark the looks you like best.", presets),
  ]),
  release("0.2.0", "2026-11-07", "Real wallpapers, day & night looks and a new installer", [
    item("image", "Real wallpapers", "Find and apply photo wallpapers from the web.", tab("wallpaper")),
    item("heart", "Save favourites", "Keep the wallpapers you like.", tab("ap:wallpaper")),
    item("shuffle", "Rotate wallpapers", "Change the wallpaper every so often.", tab("wallpaper")),
    item("play", "Animated wallpapers", "Play a video behind your desktop icons."),
    item("sun", "Day and night looks", "Switch looks at sunrise and sunset."),
    item("moon", "Night look", "Pick a look for the evening."),
    item("clock", "Set the times", "Choose when day and night begin."),
    item("globe", "Sun times for your city", "Use real sunrise and sunset times."),
    item("folder", "A new installer", "Vyreshell installs and updates with its own setup program."),
    item("refresh", "Updates by itself", "New versions download in the background."),
    item("lock", "Lock screen follows", "The Windows lock screen can show your wallpaper."),
    item("palette", "Palette from a picture", "Take your colours from the wallpaper."),
    item("music", "Sound themes", "Soft or crisp click sounds.", tab("sounds")),
    item("sliders", "Equaliser", "Shape your sound with a ten-band equaliser."),
    item("power", "Power plans", "Switch power plans from Settings.", tab("optimiser")),
    item("shield", "Optimiser", "Safe tweaks you can undo."),
    item("trash", "Clean-up", "Remove temporary files in one go."),
    item("info", "About this PC", "See your PC's specs.", tab("about")),
  ]),
  release("0.1.0", "2026-11-05", "Vyreshell's first release", [
    item("layout", "Tiling windows", "Windows arrange themselves side by side.", tab("ap:bar")),
    item("grid", "Workspaces", "Spread your work over several desktops."),
    item("dock", "A dock", "Keep your favourite apps one click away."),
    item("layout", "A top bar", "A bar with clock, media, tray and system status."),
    item("grid", "A launcher", "Find and start apps with Alt+Space."),
    item("palette", "Looks", "Change colours, wallpaper and surfaces at once."),
    item("heart", "Presets", "Start from a ready-made look."),
    item("star", "Accent colours", "Pick any accent colour."),
    item("moon", "Dark and light", "Dark and light themes."),
    item("image", "Wallpapers", "Set a wallpaper per monitor."),
    item("grid", "Widgets", "Clock, weather and notes on the desktop."),
    item("music", "Media controls", "Play, pause and skip from the bar."),
    item("sliders", "Volume", "Change volume from the bar."),
    item("sun", "Brightness", "Change screen brightness from the bar."),
    item("power", "Power menu", "Sleep, restart and shut down from the bar."),
    item("clock", "Clock and calendar", "Click the clock for the month."),
    item("info", "Notifications", "A list of recent notifications."),
    item("moon", "Do not disturb", "Silence notifications when you need to focus."),
    item("bolt", "Game mode", "Vyreshell steps aside while you play."),
    item("cpu", "System stats", "CPU and memory in the bar."),
    item("wave", "Network speed", "Up and down speed in the bar."),
    item("battery", "Battery", "Battery level in the bar."),
    item("globe", "Weather", "Weather for your city."),
    item("tasks", "To-do list", "A small to-do list."),
    item("folder", "Recent files", "Your recent files in the start menu."),
    item("dock", "Start menu", "A start menu of your own."),
    item("bolt", "Lighting", "Match your RGB lighting to your look.", tab("lighting")),
    item("sliders", "Cursors", "Pick a cursor style."),
    item("music", "Sounds", "Gentle interface sounds."),
    item("shield", "Safe by design", "Every change can be undone."),
    item("refresh", "Undo all", "Put Windows back as it was in one click."),
    item("user", "Your account", "Sign in to keep your picture and name."),
    item("lock", "Unlock code", "Ask for a code when Vyreshell starts."),
    item("check", "Starts with Windows", "Start Vyreshell when you sign in."),
    item("layout", "Keyboard shortcuts", "Move windows with the keyboard."),
    item("star", "Guided tour", "A short tour shows you around."),
    item("heart", "Made with care", "Thanks for trying Vyreshell."),
  ]),
]);

// The release the running program is.
export const newestRelease = () => k_releases[0];

// The releases under "Earlier updates": the second to the seventh.
export const earlierReleases = () => k_releases.slice(1, 7);

// YYYY-MM-DD (the first ten characters) as the locale writes a day, long month and year.
export function formatReleaseDate(text, locale) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(text ?? ''));
  if (!m) return '';
  const date = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' }).format(
    date,
  );
}

// Runs an item's action through the command wrappers.
export function runGo(api, go) {
  if (!go) return Promise.resolve();
  if (go.open_settings) return api.openSettings(go.open_settings);
  if (go.open_looks) return api.openLooks();
  if (go.open_presets) return api.openPresets();
  return Promise.resolve();
}

// Closing the what's-new view: the release is stored as seen first; a failure to store it is
// logged and the view closes all the same, so a settings file that can't be written never traps
// the user in it.
export async function closeAfterSeen({ seen, close, log }) {
  try {
    await seen();
  } catch (e) {
    try {
      await log(`whats_new_seen failed: ${typeof e === 'string' ? e : (e?.message ?? String(e))}`);
    } catch {}
  }
  await close();
}
