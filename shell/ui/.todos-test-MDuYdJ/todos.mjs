// src/lib/todos.js
import { h as h4 } from "preact";
import { useEffect as useEffect3, useRef as useRef3, useState as useState3 } from "preact/hooks";

// src/lib/bridge.js
var k_missing = "The page bridge is not available.";
var current = null;
function setBridge(bridge) {
  current = bridge || null;
}
function invoke(name, args) {
  if (!current || typeof current.invoke !== "function") return Promise.reject(k_missing);
  try {
    return current.invoke(name, args);
  } catch (e) {
    return Promise.reject(e);
  }
}
function listen(name, callback) {
  if (!current || typeof current.listen !== "function") return Promise.reject(k_missing);
  try {
    return Promise.resolve(current.listen(name, (message) => callback(message ? message.payload : void 0)));
  } catch (e) {
    return Promise.reject(e);
  }
}

// src/lib/api.js
var k_commands = [
  ["get_settings"],
  ["save_settings", ["settings"]],
  ["get_wm_state"],
  ["wm_action", ["action", "arg"]],
  ["tray_peek"],
  ["set_volume", ["level", "mute"]],
  ["open_url", ["url"]],
  ["open_special", ["what"]],
  ["open_settings", ["tab"]],
  ["vyrebrowser_status"],
  ["vyrebrowser_install"],
  ["vyrebrowser_uninstall"],
  ["vyrebrowser_open"],
  ["vyrebrowser_default_apps"],
  ["quit_app"],
  ["take_pending_tab"],
  ["list_apps", ["refresh"]],
  ["app_icon", ["appId", "size"]],
  ["exe_icon", ["path", "size"]],
  ["launch_app", ["appId"]],
  ["run_command", ["command"]],
  ["hide_launcher"],
  ["running_windows"],
  ["apps_exes", ["ids"]],
  ["app_for_window", ["exe", "aumid"]],
  ["focus_window", ["hwnd"]],
  ["sound_quiet"],
  ["rgb_status"],
  ["rgb_effects"],
  ["rgb_apply", ["name", "params"]],
  ["we_apply", ["id"]],
  ["look_update_layout", ["id"]],
  ["look_widgets_reset", ["id"]],
  ["rgb_open"],
  ["bloat_list"],
  ["bloat_remove", ["names"]],
  ["power_plans"],
  ["power_plan_set", ["guid"]],
  ["apps_running"],
  ["app_end", ["name"]],
  ["whats_new_release"],
  ["whats_new_seen"],
  ["open_whats_new"],
  ["live_keys"],
  ["live_set_key", ["provider", "key"]],
  ["live_search", ["q", "page"]],
  ["live_recommend"],
  ["live_apply", ["video"]],
  ["live_save", ["video"]],
  ["live_remove", ["id", "source"]],
  ["cursor_previews"],
  ["settings_backdrop", ["theme"]],
  ["backdrop_list", ["theme"]],
  ["cursors_apply"],
  ["cursors_state"],
  ["cursors_off"],
  ["sound_scheme_plan"],
  ["sound_scheme_apply"],
  ["close_window", ["hwnd"]],
  ["peek_show", ["wins", "name"]],
  ["peek_layout", ["slots"]],
  ["peek_hold"],
  ["bar_expand", ["extra"]],
  ["bar_preview_height", ["height"]],
  ["bar_region", ["x", "y", "w", "h", "r"]],
  ["peek_hide", ["ms"]],
  ["dock_layout", ["width", "height"]],
  ["dock_shown"],
  ["sysfetch"],
  ["set_wallpaper_image", ["path"]],
  ["set_wallpaper_generated", ["from", "to", "angle"]],
  ["palette_of", ["path"]],
  ["wb_search", ["keyword", "fresh"]],
  ["wb_apply", ["card"]],
  ["wb_save", ["card"]],
  ["wb_remove_favourite", ["id"]],
  ["wb_cache_size"],
  ["wb_clear_cache"],
  ["set_unsplash_key", ["key"]],
  ["has_unsplash_key"],
  ["livewall_source"],
  ["export_theme", ["path", "json"]],
  ["import_theme", ["path"]],
  ["opt_scan"],
  ["opt_plan"],
  ["opt_startup"],
  ["opt_measure", ["label"]],
  ["opt_apply", ["ids", "disableStartup", "enableStartup"]],
  ["opt_undo_all"],
  ["opt_clean_scan"],
  ["opt_clean", ["recycleBin", "componentCleanup", "windowsTemp"]],
  ["opt_changes"],
  ["opt_metrics"],
  ["defender_scan", ["kind"]],
  ["defender_scan_file", ["path"]],
  ["defender_threats"],
  ["defender_remediate"],
  ["opt_undo_tweak", ["ids"]],
  ["profile_view"],
  ["profile_setup", ["name", "password"]],
  ["login_unlock", ["password"]],
  ["login_done"],
  ["login_dismiss"],
  ["login_forgot"],
  ["profile_set_name", ["name"]],
  ["profile_set_password", ["current", "new"]],
  ["profile_set_show_login", ["on"]],
  ["terms_state"],
  ["terms_accept"],
  ["tutorial_point", ["spot", "height", "glow"]],
  ["tutorial_anchor", ["x", "y", "w", "h"]],
  ["tutorial_finish"],
  ["tutorial_replay"],
  ["account_state"],
  ["account_sign_in", ["email", "password"]],
  ["account_sign_up", ["email", "password", "name"]],
  ["account_recover", ["email"]],
  ["account_reset", ["email", "code", "password"]],
  ["account_sign_out"],
  ["account_delete"],
  ["account_set_display_name", ["name"]],
  ["account_set_avatar", ["path"]],
  ["account_has_pin"],
  ["account_set_pin", ["pin"]],
  ["account_verify_pin", ["pin"]],
  ["looks_list"],
  ["look_resolve", ["look", "refresh"]],
  ["look_apply", ["look"]],
  ["auto_look_check"],
  ["auto_look_city", ["city"]],
  ["auto_look_sun"],
  ["note_save", ["text"]],
  ["app_version"],
  ["update_check"],
  ["update_status"],
  ["update_install"],
  ["look_undo", ["undo"]],
  ["look_save", ["look"]],
  ["look_save_current", ["name"]],
  ["look_delete", ["id"]],
  ["look_export", ["path", "look"]],
  ["look_import", ["path"]],
  ["open_looks"],
  ["open_presets"],
  ["settings_hide"],
  ["diagnostics"],
  ["open_log_folder"],
  ["backup_export", ["path"]],
  ["backup_import", ["path"]],
  ["effects_state"],
  ["we_list"],
  ["launcher_apps", ["refresh"]],
  ["groups_get"],
  ["groups_save", ["file"]],
  ["app_assign", ["appId", "group"]],
  ["display_monitors"],
  ["display_try", ["device", "mode", "scaling"]],
  ["display_keep", ["device", "mode", "scaling"]],
  ["display_cancel"],
  ["running_games"],
  ["open_optimiser"],
  ["media_state"],
  ["media_control", ["action", "seconds"]],
  ["viz", ["on"]],
  ["eq_status"],
  ["eq_setup"],
  ["eq_apply", ["gains", "enabled"]],
  ["control_state"],
  ["radio_state"],
  ["set_radio", ["kind", "on"]],
  ["set_airplane", ["on"]],
  ["set_mic_mute", ["mute"]],
  ["todo_list"],
  ["todo_save", ["items"]],
  ["wall_folder", ["path"]],
  ["wall_thumb", ["path"]],
  ["lockscreen_from_wallpaper", ["follow"]],
  ["start_toggle"],
  ["start_hide"],
  ["start_files", ["q"]],
  ["start_recent"],
  ["open_user_file", ["path"]],
  ["widget_place", ["kind"]],
  ["widget_touch", ["kind", "phase", "rect", "resize"]],
  ["widgets_reset"],
  ["widgets_edit", ["on"]],
  ["set_keep_awake", ["on"]],
  ["set_brightness", ["pct"]],
  ["power_action", ["action"]],
  ["notes_list"],
  ["notes_clear"],
  ["set_dnd", ["on"]],
  ["weather", ["refresh"]],
  ["stats_now"],
  ["toggle_control", ["anchor", "zone"]],
  ["toggle_player", ["anchor", "zone"]],
  ["osd_last"],
  ["widgets_sync"],
  ["keyboard_layout"],
  ["desktop_plan"],
  ["desktop_tidy", ["files"]]
];
var k_renamed = {
  get_wm_state: "wmState",
  quit_app: "quit",
  profile_view: "profile",
  looks_list: "looks",
  effects_state: "effects",
  groups_get: "groups",
  media_state: "media",
  todo_list: "todos",
  todo_save: "todosSave",
  power_action: "power",
  notes_list: "notes"
};
var directCommands = Object.freeze([
  Object.freeze({ command: "log_page", keys: Object.freeze(["kind", "msg"]) }),
  Object.freeze({ command: "fade_source", keys: Object.freeze([]) })
]);
function wrapperName(command) {
  if (Object.hasOwn(k_renamed, command)) return k_renamed[command];
  return command.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
}
var commandTable = Object.freeze(
  k_commands.map(
    ([command, keys = []]) => Object.freeze({ wrapper: wrapperName(command), command, keys: Object.freeze(keys) })
  )
);
function passThrough(command, keys) {
  return (...params) => {
    const args = {};
    keys.forEach((key, i) => {
      if (params[i] !== void 0) args[key] = params[i];
    });
    return invoke(command, args);
  };
}
var iconRequests = /* @__PURE__ */ new Map();
var iconValues = /* @__PURE__ */ new Map();
function cachedIcon(key, start2) {
  const held = iconRequests.get(key);
  if (held) return held;
  const request = start2().then(
    (value) => {
      if (value) iconValues.set(key, value);
      else iconRequests.delete(key);
      return value;
    },
    (error) => {
      iconRequests.delete(key);
      throw error;
    }
  );
  iconRequests.set(key, request);
  return request;
}
var todoChain = Promise.resolve();
var special = {
  appIcon: (appId, size = 48) => cachedIcon(`a|${appId}@${size}`, () => invoke("app_icon", { appId, size })),
  exeIcon: (path, size = 48) => cachedIcon(`e|${path}@${size}`, () => invoke("exe_icon", { path, size })),
  listApps: (refresh = false) => invoke("list_apps", { refresh }),
  launcherApps: (refresh = false) => invoke("launcher_apps", { refresh }),
  weather: (refresh = false) => invoke("weather", { refresh }),
  liveSearch: (q, page = 1) => invoke("live_search", q === void 0 ? { page } : { q, page }),
  peekHide: (ms = 0) => invoke("peek_hide", { ms }),
  peekShow: (wins, name, options) => {
    const args = {};
    if (wins !== void 0) args.wins = wins;
    if (name !== void 0) args.name = name;
    if (options && typeof options === "object") {
      for (const [key, value] of Object.entries(options)) {
        if (key !== "wins" && key !== "name") args[key] = value;
      }
    }
    return invoke("peek_show", args);
  },
  barRegion: (rect) => invoke("bar_region", rect ? { x: rect.x, y: rect.y, w: rect.w, h: rect.h, r: rect.r } : {}),
  widgetTouch: (kind, phase, rect = null, resize = false) => {
    const args = {};
    if (kind !== void 0) args.kind = kind;
    if (phase !== void 0) args.phase = phase;
    args.rect = rect;
    args.resize = resize;
    return invoke("widget_touch", args);
  },
  toggleControl: (options) => invoke("toggle_control", { anchor: options?.anchor ?? null, zone: options?.zone ?? null }),
  togglePlayer: (options) => invoke("toggle_player", { anchor: options?.anchor ?? null, zone: options?.zone ?? null }),
  todosSave: (items) => {
    const args = items === void 0 ? {} : { items };
    todoChain = todoChain.catch(() => {
    }).then(() => invoke("todo_save", args));
    return todoChain;
  }
};
var api = Object.freeze(
  Object.fromEntries(
    commandTable.map(({ wrapper, command, keys }) => [wrapper, special[wrapper] || passThrough(command, keys)])
  )
);
var surfaceNames = Object.freeze([
  "bar",
  "dock",
  "launcher",
  "settings",
  "looks",
  "login",
  "popups",
  "widgets"
]);

// src/lib/focusModel.js
var k_min_minutes = 5;
var k_max_minutes = 120;
function initialTimer() {
  return { part: "focus", minutes: { focus: 25, break: 5 }, remaining: 1500, endsAt: null, done: 0 };
}
var full = (t, part = t.part) => t.minutes[part] * 60;
var running = (t) => t.endsAt !== null;
function start(t, now) {
  return running(t) ? t : { ...t, endsAt: now + t.remaining * 1e3 };
}
function pause(t) {
  return { ...t, endsAt: null };
}
function choose(t, part) {
  return { ...t, part, endsAt: null, remaining: full(t, part) };
}
function tick(t, now) {
  if (!running(t)) return t;
  return { ...t, remaining: Math.max(0, Math.round((t.endsAt - now) / 1e3)) };
}
function advance(t) {
  if (t.part === "focus") return choose({ ...t, done: (t.done + 1) % 5 }, "break");
  return choose(t, "focus");
}
function reset(t) {
  return choose(t, t.part);
}
function adjust(t, byMinutes) {
  const minutes = Math.min(k_max_minutes, Math.max(k_min_minutes, t.minutes[t.part] + byMinutes));
  const next = { ...t, minutes: { ...t.minutes, [t.part]: minutes } };
  return running(t) ? next : { ...next, remaining: minutes * 60 };
}
function clockText(seconds) {
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  return `${String(m).padStart(2, "0")}:${String(s).padStart(2, "0")}`;
}
function caption(t) {
  if (t.part === "break") return "take a breather";
  return running(t) ? "stay with it" : "ready when you are";
}
var fraction = (t) => full(t) > 0 ? t.remaining / full(t) : 0;
function cleanText(text) {
  return String(text ?? "").trim();
}
function leftText(items) {
  const left = items.filter((t) => !t.done).length;
  return left ? `${left} left` : "all done";
}

// src/lib/icons.js
import { h } from "preact";
var k_icons = {
  moon: ["M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z"],
  globe: [[12, 12, 9], "M3 12h18", "M12 3c2.5 2.7 3.8 5.7 3.8 9s-1.3 6.3-3.8 9c-2.5-2.7-3.8-5.7-3.8-9S9.5 5.7 12 3z"],
  music: ["M9 18V5l11-2v13", [6, 18, 3], [17, 16, 3]],
  calendar: [{ x: 3, y: 5, w: 18, h: 16, r: 2 }, "M3 10h18", "M8 3v4", "M16 3v4"],
  cpu: [{ x: 6, y: 6, w: 12, h: 12, r: 2 }, { x: 9.5, y: 9.5, w: 5, h: 5, r: 1 }, "M9 2v4M15 2v4M9 18v4M15 18v4M2 9h4M2 15h4M18 9h4M18 15h4"],
  ram: [{ x: 2, y: 7, w: 20, h: 10, r: 1.5 }, "M6 17v3M10 17v3M14 17v3M18 17v3", "M6 10v4M10 10v4M14 10v4M18 10v4"],
  down: ["M12 4v16", "M6 14l6 6 6-6"],
  up: ["M12 20V4", "M6 10l6-6 6 6"],
  volume: ["M4 9h4l5-4v14l-5-4H4z", "M16.5 8.5a5 5 0 0 1 0 7", "M19 6a8.5 8.5 0 0 1 0 12"],
  mute: ["M4 9h4l5-4v14l-5-4H4z", "M17 9l5 6", "M22 9l-5 6"],
  battery: [{ x: 2, y: 7, w: 17, h: 10, r: 2 }, "M22 10.5v3", "M5.5 10.5v3h7v-3z"],
  bolt: ["M13 2L4 14h7l-1 8 9-12h-7z"],
  chevronUp: ["M6 15l6-6 6 6"],
  search: [[11, 11, 7], "M16.5 16.5L21 21"],
  terminal: [{ x: 2, y: 4, w: 20, h: 16, r: 2 }, "M6 9l3 3-3 3", "M12 15h5"],
  columns: [{ x: 3, y: 4, w: 18, h: 16, r: 2 }, "M12 4v16"],
  grid: [{ x: 3, y: 3, w: 7, h: 7, r: 1.5 }, { x: 14, y: 3, w: 7, h: 7, r: 1.5 }, { x: 3, y: 14, w: 7, h: 7, r: 1.5 }, { x: 14, y: 14, w: 7, h: 7, r: 1.5 }],
  float: [{ x: 2, y: 3, w: 14, h: 11, r: 2 }, { x: 8, y: 10, w: 14, h: 11, r: 2 }],
  gear: [[12, 12, 3], "M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1", [12, 12, 6.5]],
  palette: ["M12 3a9 9 0 1 0 0 18c1.2 0 2-.8 2-1.8 0-.5-.2-.9-.5-1.3-.3-.4-.5-.8-.5-1.3 0-1 .8-1.6 1.8-1.6H17a4 4 0 0 0 4-4c0-4.4-4-8-9-8z", [7.5, 11, 1.2], [10, 7, 1.2], [15, 7.5, 1.2]],
  image: [{ x: 3, y: 4, w: 18, h: 16, r: 2 }, [9, 9.5, 1.8], "M21 16l-5-5-9 9"],
  layout: [{ x: 3, y: 3, w: 18, h: 18, r: 2 }, "M3 9h18", "M9 9v12"],
  shield: ["M12 3l8 3v6c0 4.5-3.3 8-8 9-4.7-1-8-4.5-8-9V6z"],
  info: [[12, 12, 9], "M12 11v6", "M12 7.5v.5"],
  dock: [{ x: 2, y: 15, w: 20, h: 6, r: 2 }, "M7 18h.01M12 18h.01M17 18h.01", "M4 11h16"],
  undo: ["M9 14L4 9l5-5", "M4 9h10.5a5.5 5.5 0 0 1 0 11H11"],
  close: ["M6 6l12 12", "M18 6L6 18"],
  minus: ["M5 12h14"],
  heart: ["M12 20s-7.5-4.6-9-9.3C2 7.4 4.2 4.5 7.4 4.5c2 0 3.6 1.1 4.6 2.7 1-1.6 2.6-2.7 4.6-2.7 3.2 0 5.4 2.9 4.4 6.2-1.5 4.7-9 9.3-9 9.3z"],
  refresh: ["M20 11a8 8 0 0 0-14.6-4.5L4 8", "M4 3v5h5", "M4 13a8 8 0 0 0 14.6 4.5L20 16", "M20 21v-5h-5"],
  check: ["M4.5 12.5l5 5 10-11"],
  play: ["M7 4.5v15l13-7.5z"],
  wave: ["M2 12c2-4 4-4 6 0s4 4 6 0 4-4 6 0", "M2 17c2-4 4-4 6 0s4 4 6 0 4-4 6 0"],
  bluetooth: ["M7 7l10 10-5 4V3l5 4L7 17"],
  disk: [[12, 12, 9], [12, 12, 2.5]],
  power: ["M12 3v9", "M6.3 6.5a8 8 0 1 0 11.4 0"],
  wifi: ["M2.5 9a14 14 0 0 1 19 0", "M5.5 12.5a9.5 9.5 0 0 1 13 0", "M8.7 16a5 5 0 0 1 6.6 0", "M12 19.5h.01"],
  coffee: ["M4 9h13v5a6 6 0 0 1-6 6h-1a6 6 0 0 1-6-6z", "M17 11h1.5a2.5 2.5 0 0 1 0 5H17", "M8 3v3M12 3v3"],
  sun: [[12, 12, 4], "M12 2v2M12 20v2M2 12h2M20 12h2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4"],
  lock: [{ x: 4, y: 11, w: 16, h: 10, r: 2 }, "M8 11V7a4 4 0 0 1 8 0v4"],
  sleep: ["M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z", "M15 3h4l-4 5h4"],
  signout: ["M10 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h4", "M15 16l4-4-4-4", "M19 12H9"],
  bell: ["M6 9a6 6 0 0 1 12 0c0 6 2.5 7.5 2.5 7.5h-17S6 15 6 9z", "M10 20a2 2 0 0 0 4 0"],
  bellOff: ["M6 9a6 6 0 0 1 12 0c0 6 2.5 7.5 2.5 7.5h-17S6 15 6 9z", "M10 20a2 2 0 0 0 4 0", "M3 3l18 18"],
  sliders: ["M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0.01", [16, 6, 2], [10, 12, 2], [18, 18, 2]],
  next: ["M5 5v14l10-7z", "M19 5v14"],
  prev: ["M19 5v14L9 12z", "M5 5v14"],
  pause: [{ x: 6, y: 4.5, w: 4, h: 15, r: 1 }, { x: 14, y: 4.5, w: 4, h: 15, r: 1 }],
  user: [[12, 8, 4], "M4 21a8 8 0 0 1 16 0"],
  folder: ["M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z"],
  star: ["M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3 6.4 20.2l1.1-6.2L3 9.6l6.2-.9z"],
  eyeOff: ["M3 3l18 18", "M10.6 5.1A10.4 10.4 0 0 1 12 5c6 0 9.5 7 9.5 7a16.6 16.6 0 0 1-2.7 3.6", "M6.6 6.6C3.9 8.4 2.5 12 2.5 12S6 19 12 19c1.8 0 3.4-.6 4.7-1.4", "M9.9 9.9a3 3 0 0 0 4.2 4.2"],
  clock: [[12, 12, 9], "M12 7v5l3.5 2"],
  mic: [{ x: 9, y: 3, w: 6, h: 11, r: 3 }, "M5 11a7 7 0 0 0 14 0", "M12 18v3"],
  micOff: [{ x: 9, y: 3, w: 6, h: 11, r: 3 }, "M5 11a7 7 0 0 0 14 0", "M12 18v3", "M3 3l18 18"],
  plane: ["M21 15.5v-2L13.5 9V4a1.5 1.5 0 0 0-3 0v5L3 13.5v2l7.5-2.5V18l-2 1.5V21l3.5-1 3.5 1v-1.5l-2-1.5v-5z"],
  plus: ["M12 5v14", "M5 12h14"],
  trash: ["M4 7h16", "M9 7V4h6v3", "M6 7l1 13h10l1-13", "M10 11v5M14 11v5"],
  tasks: [{ x: 3, y: 4, w: 5, h: 5, r: 1 }, "M4.5 6.5l1 1 1.5-2", "M11 6.5h10", { x: 3, y: 14, w: 5, h: 5, r: 1 }, "M11 16.5h10"],
  shuffle: ["M3 7h3.5c2 0 3.3 1 4.5 2.7l2 2.6c1.2 1.7 2.5 2.7 4.5 2.7H21", "M3 17h3.5c1.6 0 2.8-.7 3.8-1.8", "M13.7 8.8c1-1.1 2.2-1.8 3.8-1.8H21", "M18 4l3 3-3 3", "M18 14l3 3-3 3"],
  timer: [[12, 13.5, 7.5], "M12 9.5v4l2.5 1.5", "M9.5 2.5h5", "M18.5 6.5l1.5-1.5"],
  skip: ["M4 5v14l8-7z", "M12 5v14l8-7z"]
};
var iconNames = Object.freeze(Object.keys(k_icons));
function shape(s, i) {
  if (typeof s === "string") return h("path", { key: i, d: s });
  if (Array.isArray(s)) return h("circle", { key: i, cx: s[0], cy: s[1], r: s[2] });
  return h("rect", { key: i, x: s.x, y: s.y, width: s.w, height: s.h, rx: s.r });
}
function Icon({ name, size = 16, stroke = 1.8, className }) {
  const shapes = Object.hasOwn(k_icons, name) ? k_icons[name] : [];
  return h(
    "svg",
    {
      class: className ? `icon ${className}` : "icon",
      width: size,
      height: size,
      viewBox: "0 0 24 24",
      fill: "none",
      stroke: "currentColor",
      "stroke-width": stroke,
      "stroke-linecap": "round",
      "stroke-linejoin": "round",
      "aria-hidden": "true",
      focusable: "false"
    },
    shapes.map(shape)
  );
}

// src/lib/motion.js
import { h as h2 } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
function staggerStyle(index) {
  return { "--i": index };
}

// src/lib/sounds.js
var soundVoices = Object.freeze({
  open: [[523, 0, 0.12, 0.5], [784, 0.06, 0.16, 0.45]],
  close: [[659, 0, 0.1, 0.4], [440, 0.05, 0.14, 0.4]],
  notify: [[880, 0, 0.14, 0.45], [1175, 0.11, 0.22, 0.4]],
  volume: [[1320, 0, 0.05, 0.3]],
  toggleOn: [[660, 0, 0.07, 0.4], [990, 0.05, 0.09, 0.35]],
  toggleOff: [[990, 0, 0.07, 0.35], [660, 0.05, 0.09, 0.35]],
  timer: [[660, 0, 0.5, 0.45], [880, 0.25, 0.6, 0.4], [1320, 0.5, 0.8, 0.3]],
  signin: [[392, 0, 0.3, 0.35], [523, 0.12, 0.35, 0.35], [784, 0.26, 0.6, 0.3]]
});
var soundCatalogue = Object.freeze([
  ["open", "Start menu / launcher opens"],
  ["close", "\u2026and closes"],
  ["notify", "Notification"],
  ["volume", "Volume change"],
  ["toggleOn", "Switch on / off"],
  ["timer", "Focus timer done"],
  ["signin", "Sign-in"]
]);
function soundGroup(name) {
  return name === "toggleOn" || name === "toggleOff" ? "toggle" : name;
}
var k_volume_gap_ms = 70;
var settings = null;
var lastSoundAt = -Infinity;
var context = null;
function takeSettings(record) {
  if (record && typeof record === "object" && record.sounds && typeof record.sounds === "object") {
    settings = record.sounds;
  }
}
api.getSettings().then(takeSettings, () => {
});
listen("settings://changed", takeSettings).catch(() => {
});
var clamp01 = (v) => Math.min(1, Math.max(0, Number(v) || 0));
function playTone(name, theme = settings?.theme || "soft", volume = settings?.volume ?? 0.45) {
  const voices = soundVoices[name];
  if (!voices) return;
  try {
    if (!context) {
      const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
      context = new Context();
    }
    if (context.state === "suspended") context.resume?.().catch?.(() => {
    });
    const glass = theme === "glass";
    const start2 = context.currentTime + 0.01;
    const master = context.createGain();
    master.gain.value = clamp01(volume) * 0.5;
    master.connect(context.destination);
    for (const [frequency, delay, duration, peak] of voices) {
      const at = start2 + delay;
      const osc = context.createOscillator();
      osc.type = glass ? "triangle" : "sine";
      osc.frequency.value = glass ? frequency * 2 : frequency;
      const gain = context.createGain();
      gain.gain.setValueAtTime(0, at);
      gain.gain.linearRampToValueAtTime(peak, at + 8e-3);
      gain.gain.exponentialRampToValueAtTime(8e-4, at + duration * (glass ? 1.6 : 1));
      osc.connect(gain);
      gain.connect(master);
      osc.start(at);
      osc.stop(at + duration * 1.7 + 0.05);
    }
  } catch {
  }
}
async function playSound(name) {
  if (!settings || settings.enabled === false) return false;
  if (Array.isArray(settings.off) && settings.off.includes(soundGroup(name))) return false;
  const now = Date.now();
  if (name === "volume" && now - lastSoundAt < k_volume_gap_ms) return false;
  lastSoundAt = now;
  const quiet = await api.soundQuiet().then(
    (answer) => answer === true,
    () => false
  );
  if (quiet) return false;
  playTone(name);
  return true;
}

// src/lib/useSettings.js
import { h as h3 } from "preact";
import { useEffect as useEffect2, useRef as useRef2, useState as useState2 } from "preact/hooks";
function cookiePath(lobes = 12, depth = 0.08, radius = 46, steps = 240) {
  const points = [];
  for (let i = 0; i <= steps; i += 1) {
    const theta = 2 * Math.PI * i / steps;
    const s = radius * (1 - depth + depth * Math.cos(lobes * theta));
    const x = (50 + Math.cos(theta) * s).toFixed(2);
    const y = (50 + Math.sin(theta) * s).toFixed(2);
    points.push(`${i === 0 ? "M" : "L"}${x} ${y}`);
  }
  return `${points.join(" ")} Z`;
}
var surfaceLabels = Object.freeze({
  bar: "Bar (taskbar)",
  dock: "Dock",
  launcher: "Launcher",
  settings: "Settings",
  looks: "Looks menu",
  login: "Sign-in screen",
  popups: "Dialogs & toasts",
  widgets: "Widgets"
});
var p = (name, accent, background, surface, foreground, muted, border) => Object.freeze({ name, accent, background, surface, foreground, muted, border });
var palettes = Object.freeze([
  p("Arch", "#1793d1", "#0f1014", "#181a20", "#e6e8ee", "#7f8796", "#2a2e38"),
  p("Catppuccin Mocha", "#cba6f7", "#1e1e2e", "#313244", "#cdd6f4", "#a6adc8", "#45475a"),
  p("Nord", "#88c0d0", "#2e3440", "#3b4252", "#eceff4", "#9aa5b8", "#4c566a"),
  p("Gruvbox", "#fe8019", "#282828", "#3c3836", "#ebdbb2", "#a89984", "#504945"),
  p("Tokyo Night", "#7aa2f7", "#1a1b26", "#24283b", "#c0caf5", "#737aa2", "#414868"),
  p("Dracula", "#bd93f9", "#282a36", "#343746", "#f8f8f2", "#7b88c0", "#44475a"),
  p("Ros\xE9 Pine", "#ebbcba", "#191724", "#1f1d2e", "#e0def4", "#908caa", "#26233a")
]);
var extraPalettes = Object.freeze([
  p("Abyss", "#4fd1c5", "#0b0f14", "#121922", "#dbe7f0", "#6f8394", "#1f2a36"),
  p("Glacier", "#7cc4fa", "#0e1621", "#16212f", "#e3eef9", "#7f93a8", "#24344a"),
  p("Moss", "#9bc472", "#10140f", "#181e16", "#e3ead9", "#8a977e", "#283124"),
  p("Citrine", "#e8c45a", "#14120c", "#1e1b12", "#f1ead6", "#a59a7c", "#332d1d"),
  p("Coral", "#ff7f6e", "#160f10", "#211718", "#f6e6e3", "#a68a87", "#3a2727"),
  p("Plum", "#c27ce8", "#120d17", "#1b1422", "#ece2f4", "#9584a6", "#2e2338"),
  p("Neon Night", "#39ff9c", "#07090d", "#0f131b", "#d9fbe9", "#6b8a7c", "#18222c"),
  p("Sandstone", "#d9a066", "#15110d", "#201a14", "#f2e7da", "#a8957f", "#382c20"),
  p("Frost", "#a5c8ff", "#10131a", "#181d27", "#e6edfb", "#8791a8", "#262e3e"),
  p("Rosewood", "#e06c8c", "#150d10", "#20151a", "#f5e1e8", "#a3848e", "#3a2530"),
  p("Lagoon", "#2ec4b6", "#0b1314", "#121e20", "#d9f2ef", "#6f9692", "#1d3133"),
  p("Graphite", "#b8c0cc", "#111214", "#1a1c1f", "#e8eaed", "#8a8f97", "#2b2e33"),
  p("Aurora", "#7ef0c7", "#0c1018", "#141a26", "#e2f7f1", "#7c90a3", "#232d40"),
  p("Copper", "#e08a4f", "#130f0c", "#1e1712", "#f4e5d8", "#a68f7c", "#36281d"),
  p("Midnight Ink", "#6c8cff", "#0a0c14", "#11141f", "#dfe4fb", "#7880a3", "#1d2235"),
  p("Matcha", "#b5d48c", "#11140e", "#1a1e15", "#eaf0dd", "#949e86", "#2c3324"),
  p("Ember Glow", "#ff9a3c", "#120c08", "#1d140e", "#f7e6d5", "#a88c74", "#382619"),
  p("Lilac", "#b9a7ff", "#111019", "#191726", "#ebe8fb", "#918ca8", "#2a2740"),
  p("Cherry", "#ff5370", "#120a0c", "#1e1114", "#f8e0e5", "#a68088", "#3b1f25"),
  p("Ocean Deep", "#3fa7d6", "#091018", "#101a25", "#dbeaf5", "#7590a5", "#1b2a3b"),
  p("Desert Night", "#f2b880", "#15110f", "#201a17", "#f4e9e0", "#a8978a", "#3a2e27"),
  p("Mint", "#66e3b4", "#0d1311", "#141d1a", "#dff5ec", "#7f9a90", "#22322c"),
  p("Cobalt", "#4b7bff", "#0b0d16", "#121624", "#e0e6fb", "#7983a3", "#1e2540"),
  p("Peach", "#ffb38a", "#16100e", "#211815", "#f8e8e1", "#a8918a", "#3b2a25"),
  p("Slate Rose", "#d4a5b5", "#121114", "#1b191e", "#efe7ec", "#9a8f97", "#2f2a33"),
  p("Obsidian Gold", "#f5c542", "#0a0a0a", "#141414", "#ededed", "#8c8c8c", "#262626")
]);
var fontChoices = Object.freeze([
  "Inter",
  "JetBrains Mono",
  "Segoe UI Variable Display",
  "Segoe UI Variable Text",
  "Segoe UI",
  "Cascadia Code",
  "Cascadia Mono",
  "Consolas",
  "Fira Code",
  "Roboto",
  "Arial"
]);
var rootElement = () => globalThis.document?.documentElement ?? null;
function subscribe(name, callback) {
  let active = true;
  let unlisten = null;
  listen(name, (payload) => {
    if (active) callback(payload);
  }).then((stop) => {
    if (active) unlisten = stop;
    else if (typeof stop === "function") stop();
  });
  return () => {
    active = false;
    if (typeof unlisten === "function") unlisten();
  };
}
function useExpressive() {
  const read = () => rootElement()?.getAttribute("data-shape") === "expressive";
  const [expressive, setExpressive] = useState2(read);
  useEffect2(() => {
    const root = rootElement();
    if (!root || typeof MutationObserver === "undefined") return void 0;
    const observer = new MutationObserver(() => setExpressive(read()));
    observer.observe(root, { attributes: true, attributeFilter: ["data-shape"] });
    setExpressive(read());
    return () => observer.disconnect();
  }, []);
  return expressive;
}
var clamp012 = (v) => Math.min(1, Math.max(0, Number(v) || 0));
function CookieRing({ value, lobes = 14, className }) {
  const d = cookiePath(lobes, 0.06, 44);
  const shown = clamp012(value);
  return h3(
    "svg",
    { class: ["cookie-ring", className].filter(Boolean).join(" "), viewBox: "0 0 100 100", "aria-hidden": "true" },
    h3("path", { class: "cookie-track", d, pathLength: 1, fill: "none" }),
    h3("path", {
      class: "cookie-bar",
      d,
      pathLength: 1,
      fill: "none",
      "stroke-dasharray": `${shown} 1`,
      "stroke-dashoffset": 0
    })
  );
}

// src/lib/todos.js
var ignore = () => {
};
function TodoPanel({ compact = false }) {
  const [items, setItems] = useState3([]);
  const [draft, setDraft] = useState3("");
  useEffect3(() => {
    let live = true;
    api.todos().then((list) => live && Array.isArray(list) && setItems(list), ignore);
    const stop = subscribe("todo://changed", (list) => Array.isArray(list) && setItems(list));
    return () => {
      live = false;
      stop();
    };
  }, []);
  const edit = (next) => {
    setItems(next);
    api.todosSave(next).catch(ignore);
  };
  const add = () => {
    const text = cleanText(draft);
    if (!text) return;
    edit([...items, { id: Date.now(), text, done: false }]);
    setDraft("");
  };
  const anyDone = items.some((t) => t.done);
  return h4(
    "div",
    { class: compact ? "todo compact" : "todo" },
    h4(
      "div",
      { class: "todo-head" },
      h4(Icon, { name: "check", size: 15 }),
      h4("span", { class: "todo-title" }, "To-do"),
      items.length > 0 && h4("small", { class: "muted todo-left" }, leftText(items)),
      anyDone && h4("button", { type: "button", class: "todo-clear", onClick: () => edit(items.filter((t) => !t.done)) }, "Clear done")
    ),
    h4(
      "div",
      { class: "todo-list", onPointerDown: (e) => e.stopPropagation() },
      items.length === 0 ? h4("p", { class: "muted todo-empty" }, "Nothing to do. Add a task below.") : items.map(
        (t, i) => h4(
          "div",
          { key: `${t.id}#${i}`, class: t.done ? "todo-row done" : "todo-row", style: staggerStyle(i) },
          h4(
            "button",
            {
              type: "button",
              class: "todo-tick",
              title: t.done ? "Mark as not done" : "Mark as done",
              onClick: () => edit(items.map((x, j) => j === i ? { ...x, done: !x.done } : x))
            },
            t.done && h4(Icon, { name: "check", size: 12 })
          ),
          h4("span", { class: "todo-text" }, t.text),
          h4(
            "button",
            { type: "button", class: "todo-delete", title: "Delete", onClick: () => edit(items.filter((_, j) => j !== i)) },
            h4(Icon, { name: "close", size: 12 })
          )
        )
      )
    ),
    h4(
      "div",
      { class: "todo-add" },
      h4("input", {
        class: "todo-input",
        placeholder: "Add a task\u2026",
        maxLength: 200,
        value: draft,
        onInput: (e) => setDraft(e.currentTarget.value),
        onKeyDown: (e) => e.key === "Enter" && add()
      }),
      h4("button", { type: "button", class: "todo-plus", disabled: !cleanText(draft), onClick: add }, h4(Icon, { name: "plus", size: 14 }))
    )
  );
}
function FocusTimer({ now = () => Date.now(), every = (fn, ms) => setInterval(fn, ms), stop = (id) => clearInterval(id) }) {
  const [timer, setTimer] = useState3(initialTimer);
  const expressive = useExpressive();
  const timerRef = useRef3(timer);
  timerRef.current = timer;
  useEffect3(() => {
    if (!running(timer)) return void 0;
    const step = () => {
      const next = tick(timerRef.current, now());
      if (next.remaining === 0) {
        playSound("timer").catch(ignore);
        setTimer(advance(next));
      } else {
        setTimer(next);
      }
    };
    step();
    const id = every(step, 1e3);
    return () => stop(id);
  }, [timer.endsAt]);
  const on = running(timer);
  const shown = fraction(timer);
  const ring = expressive ? h4(CookieRing, { value: shown, className: "focus-ring" }) : h4(
    "svg",
    { class: "focus-ring", viewBox: "0 0 120 120", "aria-hidden": "true" },
    h4("circle", { class: "focus-track", cx: 60, cy: 60, r: 54, fill: "none" }),
    h4("circle", {
      class: "focus-bar",
      cx: 60,
      cy: 60,
      r: 54,
      fill: "none",
      "stroke-dasharray": `${2 * Math.PI * 54 * shown} ${2 * Math.PI * 54}`,
      transform: "rotate(-90 60 60)"
    })
  );
  return h4(
    "div",
    { class: "focus" },
    h4(
      "div",
      { class: "focus-tabs" },
      ["focus", "break"].map(
        (part) => h4(
          "button",
          { key: part, type: "button", class: timer.part === part ? "focus-tab on" : "focus-tab", onClick: () => setTimer(choose(timer, part)) },
          part === "focus" ? "Focus" : "Break"
        )
      )
    ),
    h4("div", { class: "focus-dial" }, ring, h4("div", { class: "focus-time" }, h4("b", { class: "focus-clock" }, clockText(timer.remaining)), h4("small", { class: "muted focus-caption" }, caption(timer)))),
    h4(
      "div",
      { class: "focus-buttons" },
      h4("button", { type: "button", class: "focus-reset", title: "Reset", onClick: () => setTimer(reset(timer)) }, h4(Icon, { name: "refresh", size: 14 })),
      h4(
        "button",
        { type: "button", class: "focus-main", title: on ? "Pause" : "Start", onClick: () => setTimer(on ? pause(timer) : start(timer, now())) },
        h4(Icon, { name: on ? "pause" : "play", size: 16 })
      ),
      h4("button", { type: "button", class: "focus-skip", title: "Skip to the next part", onClick: () => setTimer(advance(timer)) }, h4(Icon, { name: "skip", size: 14 }))
    ),
    h4(
      "div",
      { class: "focus-foot" },
      h4("span", { class: "focus-dots" }, [0, 1, 2, 3].map((i) => h4("span", { key: i, class: i < timer.done ? "focus-dot on" : "focus-dot" }))),
      h4("button", { type: "button", class: "focus-less", title: "5 minutes less", onClick: () => setTimer(adjust(timer, -5)) }, "\u2212"),
      h4("span", { class: "focus-len" }, `${timer.minutes[timer.part]} min`),
      h4("button", { type: "button", class: "focus-more", title: "5 minutes more", onClick: () => setTimer(adjust(timer, 5)) }, "+")
    )
  );
}
function TodoList() {
  return h4("div", { class: "tasks" }, h4(TodoPanel, {}), h4(FocusTimer, {}));
}
export {
  FocusTimer,
  TodoList,
  TodoPanel,
  setBridge
};
