// Command wrappers: one function per shell command, each one bridge call.
// Wrappers return the bridge's promise as it is, so a view sees the command's
// own result or its own error text.

import { invoke } from './bridge.js';

// The framework's own window, event and dialog functions: the page's modules reach the native side
// through this module alone.
export {
  chooseFile,
  chooseFolder,
  closeOnEscape,
  closeWindow,
  currentLabel,
  fileUrl,
  hideWindow,
  listen,
  minimiseWindow,
  onFocusChanged,
  openDialog,
  outerRect,
  resolveDirectory,
  saveDialog,
  setBridge,
  setPhysicalPosition,
  setPhysicalSize,
  startDragging,
  startResizeDragging,
} from './bridge.js';

// Every command the wrappers call, with its argument keys in parameter order.
const k_commands = [
  ['get_settings'], ['save_settings', ['settings']], ['get_wm_state'],
  ['wm_action', ['action', 'arg']], ['tray_peek'], ['set_volume', ['level', 'mute']],
  ['open_url', ['url']], ['open_special', ['what']], ['open_settings', ['tab']],
  ['vyrebrowser_status'], ['vyrebrowser_install'], ['vyrebrowser_uninstall'], ['vyrebrowser_open'],
  ['vyrebrowser_default_apps'], ['quit_app'], ['take_pending_tab'], ['list_apps', ['refresh']],
  ['app_icon', ['appId', 'size']], ['exe_icon', ['path', 'size']], ['launch_app', ['appId']],
  ['run_command', ['command']], ['hide_launcher'], ['running_windows'], ['apps_exes', ['ids']],
  ['app_for_window', ['exe', 'aumid']], ['focus_window', ['hwnd']], ['sound_quiet'], ['rgb_status'],
  ['rgb_effects'], ['rgb_apply', ['name', 'params']], ['we_apply', ['id']],
  ['look_update_layout', ['id']], ['look_widgets_reset', ['id']], ['rgb_open'], ['bloat_list'],
  ['bloat_remove', ['names']], ['power_plans'], ['power_plan_set', ['guid']], ['apps_running'],
  ['app_end', ['name']], ['whats_new_release'], ['whats_new_seen'], ['open_whats_new'],
  ['live_keys'], ['live_set_key', ['provider', 'key']], ['live_search', ['q', 'page']],
  ['live_recommend'], ['live_apply', ['video']], ['live_save', ['video']],
  ['live_remove', ['id', 'source']], ['cursor_previews'], ['settings_backdrop', ['theme']],
  ['backdrop_list', ['theme']], ['cursors_apply'], ['cursors_state'], ['cursors_off'],
  ['sound_scheme_plan'], ['sound_scheme_apply'], ['close_window', ['hwnd']],
  ['peek_show', ['wins', 'name']], ['peek_layout', ['slots']], ['peek_hold'],
  ['bar_expand', ['extra']], ['bar_preview_height', ['height']],
  ['bar_region', ['x', 'y', 'w', 'h', 'r']], ['peek_hide', ['ms']],
  ['dock_layout', ['width', 'height']], ['dock_shown'], ['sysfetch'],
  ['set_wallpaper_image', ['path']], ['set_wallpaper_generated', ['from', 'to', 'angle']],
  ['palette_of', ['path']], ['wb_search', ['keyword', 'fresh']], ['wb_apply', ['card']],
  ['wb_save', ['card']], ['wb_remove_favourite', ['id']], ['wb_cache_size'], ['wb_clear_cache'],
  ['set_unsplash_key', ['key']], ['has_unsplash_key'], ['livewall_source'],
  ['export_theme', ['path', 'json']], ['import_theme', ['path']], ['opt_scan'], ['opt_plan'],
  ['opt_startup'], ['opt_measure', ['label']],
  ['opt_apply', ['ids', 'disableStartup', 'enableStartup']], ['opt_undo_all'], ['opt_clean_scan'],
  ['opt_clean', ['recycleBin', 'componentCleanup', 'windowsTemp']], ['opt_changes'],
  ['opt_metrics'], ['defender_scan', ['kind']], ['defender_scan_file', ['path']],
  ['defender_threats'], ['defender_remediate'], ['opt_undo_tweak', ['ids']], ['profile_view'],
  ['profile_setup', ['name', 'password']], ['login_unlock', ['password']], ['login_done'],
  ['login_dismiss'], ['login_forgot'], ['profile_set_name', ['name']],
  ['profile_set_password', ['current', 'new']], ['profile_set_show_login', ['on']], ['terms_state'],
  ['terms_accept'], ['tutorial_point', ['spot', 'height', 'glow']],
  ['tutorial_anchor', ['x', 'y', 'w', 'h']], ['tutorial_finish'], ['tutorial_replay'],
  ['account_state'], ['account_sign_in', ['email', 'password']],
  ['account_sign_up', ['email', 'password', 'name']], ['account_recover', ['email']],
  ['account_reset', ['email', 'code', 'password']], ['account_sign_out'], ['account_delete'],
  ['account_set_display_name', ['name']], ['account_set_avatar', ['path']], ['account_has_pin'],
  ['account_set_pin', ['pin']], ['account_verify_pin', ['pin']], ['looks_list'],
  ['look_resolve', ['look', 'refresh']], ['look_apply', ['look']], ['auto_look_check'],
  ['auto_look_city', ['city']], ['auto_look_sun'], ['note_save', ['text']], ['app_version'],
  ['update_check'], ['update_status'], ['update_install'], ['look_undo', ['undo']],
  ['look_save', ['look']], ['look_save_current', ['name']], ['look_delete', ['id']],
  ['look_export', ['path', 'look']], ['look_import', ['path']], ['open_looks'], ['open_presets'],
  ['settings_hide'], ['diagnostics'], ['open_log_folder'], ['backup_export', ['path']],
  ['backup_import', ['path']], ['effects_state'], ['we_list'], ['launcher_apps', ['refresh']],
  ['groups_get'], ['groups_save', ['file']], ['app_assign', ['appId', 'group']],
  ['display_monitors'], ['display_try', ['device', 'mode', 'scaling']],
  ['display_keep', ['device', 'mode', 'scaling']], ['display_cancel'], ['running_games'],
  ['open_optimiser'], ['media_state'], ['media_control', ['action', 'seconds']], ['viz', ['on']],
  ['eq_status'], ['eq_setup'], ['eq_apply', ['gains', 'enabled']], ['control_state'],
  ['radio_state'], ['set_radio', ['kind', 'on']], ['set_airplane', ['on']],
  ['set_mic_mute', ['mute']], ['todo_list'], ['todo_save', ['items']], ['wall_folder', ['path']],
  ['wall_thumb', ['path']], ['lockscreen_from_wallpaper', ['follow']], ['start_toggle'],
  ['start_hide'], ['start_files', ['q']], ['start_recent'], ['open_user_file', ['path']],
  ['widget_place', ['kind']], ['widget_touch', ['kind', 'phase', 'rect', 'resize']],
  ['widgets_reset'], ['widgets_edit', ['on']], ['set_keep_awake', ['on']],
  ['set_brightness', ['pct']], ['power_action', ['action']], ['notes_list'], ['notes_clear'],
  ['set_dnd', ['on']], ['weather', ['refresh']], ['stats_now'],
  ['toggle_control', ['anchor', 'zone']], ['toggle_player', ['anchor', 'zone']], ['osd_last'],
  ['widgets_sync'], ['keyboard_layout'], ['desktop_plan'], ['desktop_tidy', ['files']],
];

// Commands whose wrapper does not follow the lower-camel-case rule.
const k_renamed = {
  get_wm_state: 'wmState',
  quit_app: 'quit',
  profile_view: 'profile',
  looks_list: 'looks',
  effects_state: 'effects',
  groups_get: 'groups',
  media_state: 'media',
  todo_list: 'todos',
  todo_save: 'todosSave',
  power_action: 'power',
  notes_list: 'notes',
};

// Commands that views and the entry script call directly, without a wrapper.
export const directCommands = Object.freeze([
  Object.freeze({ command: 'log_page', keys: Object.freeze(['kind', 'msg']) }),
  Object.freeze({ command: 'fade_source', keys: Object.freeze([]) }),
]);

// The direct commands, for the views and the entry script.
export const logPage = (kind, msg) => invoke('log_page', { kind, msg });
export const fadeSource = () => invoke('fade_source', {});

export function wrapperName(command) {
  if (Object.hasOwn(k_renamed, command)) return k_renamed[command];
  return command.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
}

export const commandTable = Object.freeze(
  k_commands.map(([command, keys = []]) =>
    Object.freeze({ wrapper: wrapperName(command), command, keys: Object.freeze(keys) }),
  ),
);

// A parameter left out is sent as a missing key, not as null.
function passThrough(command, keys) {
  return (...params) => {
    const args = {};
    keys.forEach((key, i) => {
      if (params[i] !== undefined) args[key] = params[i];
    });
    return invoke(command, args);
  };
}

/* Icon requests are shared per key so that a list of apps asks the native
   side once per icon and size. A held request is dropped again when it fails
   or answers empty, so the next ask retries. */
const iconRequests = new Map();
const iconValues = new Map();

function cachedIcon(key, start) {
  const held = iconRequests.get(key);
  if (held) return held;
  const request = start().then(
    (value) => {
      if (value) iconValues.set(key, value);
      else iconRequests.delete(key);
      return value;
    },
    (error) => {
      iconRequests.delete(key);
      throw error;
    },
  );
  iconRequests.set(key, request);
  return request;
}

export function cachedAppIcon(appId, size = 48) {
  return iconValues.get(`a|${appId}@${size}`) ?? null;
}

// To-do writes reach the native side one after another in call order; a
// failed write does not hold up the next one, yet its caller sees the failure.
let todoChain = Promise.resolve();

const special = {
  appIcon: (appId, size = 48) => cachedIcon(`a|${appId}@${size}`, () => invoke('app_icon', { appId, size })),
  exeIcon: (path, size = 48) => cachedIcon(`e|${path}@${size}`, () => invoke('exe_icon', { path, size })),
  listApps: (refresh = false) => invoke('list_apps', { refresh }),
  launcherApps: (refresh = false) => invoke('launcher_apps', { refresh }),
  weather: (refresh = false) => invoke('weather', { refresh }),
  liveSearch: (q, page = 1) => invoke('live_search', q === undefined ? { page } : { q, page }),
  peekHide: (ms = 0) => invoke('peek_hide', { ms }),
  peekShow: (wins, name, options) => {
    const args = {};
    if (wins !== undefined) args.wins = wins;
    if (name !== undefined) args.name = name;
    if (options && typeof options === 'object') {
      for (const [key, value] of Object.entries(options)) {
        if (key !== 'wins' && key !== 'name') args[key] = value;
      }
    }
    return invoke('peek_show', args);
  },
  barRegion: (rect) =>
    invoke('bar_region', rect ? { x: rect.x, y: rect.y, w: rect.w, h: rect.h, r: rect.r } : {}),
  widgetTouch: (kind, phase, rect = null, resize = false) => {
    const args = {};
    if (kind !== undefined) args.kind = kind;
    if (phase !== undefined) args.phase = phase;
    args.rect = rect;
    args.resize = resize;
    return invoke('widget_touch', args);
  },
  toggleControl: (options) =>
    invoke('toggle_control', { anchor: options?.anchor ?? null, zone: options?.zone ?? null }),
  togglePlayer: (options) =>
    invoke('toggle_player', { anchor: options?.anchor ?? null, zone: options?.zone ?? null }),
  todosSave: (items) => {
    const args = items === undefined ? {} : { items };
    todoChain = todoChain.catch(() => {}).then(() => invoke('todo_save', args));
    return todoChain;
  },
};

export const api = Object.freeze(
  Object.fromEntries(
    commandTable.map(({ wrapper, command, keys }) => [wrapper, special[wrapper] || passThrough(command, keys)]),
  ),
);

export const surfaceNames = Object.freeze([
  'bar',
  'dock',
  'launcher',
  'settings',
  'looks',
  'login',
  'popups',
  'widgets',
]);

const k_units = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(n) {
  if (!n || !Number.isFinite(n)) return '0 B';
  const i = Math.max(0, Math.min(4, Math.floor(Math.log(Math.abs(n)) / Math.log(1024))));
  const value = n / 1024 ** i;
  return `${i < 2 ? value.toFixed(0) : value.toFixed(1)} ${k_units[i]}`;
}

export function showsBattery(bar) {
  if (bar?.showBattery != null) return bar.showBattery;
  const modules = bar?.modules || {};
  return ['left', 'center', 'right'].some((side) => Array.isArray(modules[side]) && modules[side].includes('battery'));
}

export function errorText(e) {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  try {
    const text = JSON.stringify(e);
    return text === undefined ? String(e) : text;
  } catch {
    return String(e);
  }
}
