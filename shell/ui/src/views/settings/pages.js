// The settings window's pages: one table that the sidebar, the page header, the section chips,
// the search and navigation all read, with the aliases other parts of the shell ask for pages by.

const page = (id, label, icon, group, desc, sections, words, extra = {}) =>
  Object.freeze({ id, label, icon, group, desc, sections: Object.freeze(sections), words, ...extra });

export const k_groups = Object.freeze(['', 'Personalise', 'System', 'You']);

// The arcade's games as the search finds them: the page's words plus every game's name and
// nickname.
const k_arcade_words =
  'games game play snake 2048 stardust tycoon idle bricks breakout night flight flappy meteors asteroids blocks ' +
  'tetris pong invaders space stack sky hop connect four word guess wordle type rain typing mines minesweeper ' +
  'pairs memory slide fifteen puzzle lights out noughts crosses tic tac toe night run runner echo simon moles ' +
  'whack maze sudoku';

export const k_pages = Object.freeze([
  page('home', 'Home', 'moon', '', 'Quick switches, shortcuts and moving to another PC.',
    ['Keyboard', 'Safety', 'Move to another PC'],
    'game mode light mode battery auto-hide widgets tour tutorial stars backup export import laptop shortcuts'),
  page('looks', 'Looks', 'heart', 'Personalise',
    'Everything at once: colours, wallpaper, lighting, widgets, bar and dock.',
    ['Looks', 'Day & night looks'], 'presets slider surprise star quick day night sunrise sunset schedule'),
  page('style', 'Colours & style', 'palette', 'Personalise',
    'Accent and colours, glass and surfaces, shape, fonts and motion.',
    ['Settings background', 'Colour presets', 'Theme gallery', 'Colours', 'Surfaces', 'Shape', 'Motion', 'Fonts',
      'Import / export'],
    'theme accent blur glass mica radius corners animation reduce font background photo picture backdrop'),
  page('wallpaper', 'Wallpaper', 'image', 'Personalise', 'Find, save, rotate and animate your wallpapers.',
    ['Wallpaper browser', 'My wallpapers', 'Favourites', 'Static wallpaper', 'Animated wallpapers',
      'Your own animated file', 'Thumbnail cache'],
    'wallhaven unsplash pexels pixabay api key engine video live gradient folder'),
  page('bar', 'Bar', 'layout', 'Personalise', "The bar's style, position, modules, island and animated background.",
    ['Top bar', 'Bar modules'],
    'island dynamic background stars code aurora fireflies waves clock seconds autohide height taskbar modules'),
  page('dock', 'Dock', 'dock', 'Personalise', 'Pinned apps, size, magnify, auto-hide and window previews.', ['Dock'],
    'icons magnify autohide position pinned previews'),
  page('start', 'Start & launcher', 'search', 'Personalise',
    "Vyreshell's Start menu and the launcher, and their shortcuts.", ['Start menu', 'Launcher'],
    'start menu win key launcher hotkey shortcut right shift looks slider'),
  page('widgets', 'Widgets', 'grid', 'Personalise', 'Desktop widgets, where they sit, and the weather they show.',
    ['Widgets', 'World clock', 'Layout', 'Weather'],
    'clock weather today calendar todo focus timer music visualiser stickman sticky note countdown world clock ' +
      'time zones cities moon phase lava'),
  page('sounds', 'Sounds & cursors', 'volume', 'Personalise',
    "Vyreshell's sounds, cursors and how Windows itself looks.", ['Sounds', 'Windows itself'],
    'cursor cursors pointer mouse size shape neon outline shadow sound beep windows dark mode accent colour'),
  page('lighting', 'Lighting', 'bolt', 'Personalise', "RGB lighting through SignalRGB, in your look's colours.",
    ['RGB lighting', 'Colour', 'Presets', 'Customise an effect', 'All effects'],
    'rgb signalrgb leds keyboard mouse effects'),
  page('windows', 'Windows & tiling', 'columns', 'System', 'Workspaces, tiling layouts and starting with Windows.',
    ['Window manager', 'Startup'], 'workspaces tiling layout gaps master float startup start with windows'),
  page('apps', 'Apps & desktop', 'folder', 'System', 'App groups for the launcher, desktop icons and tidying.',
    ['App groups', 'Desktop icons', 'Tidy desktop into folders'], 'groups icons tidy desktop pins shortcuts'),
  page('optimise', 'Optimise', 'shield', 'System',
    'Safe tweaks, clean-up, power plans and bloat removal, all undoable.',
    ['Remove bloat', 'Power plan', 'Running apps', '1 · Security scan', '2 · Optimise', '3 · Clean up',
      '4 · Before / after', '5 · Change log & undo'],
    'optimiser optimizer tweaks clean temp undo restore point defender scan resolution'),
  page('vyrebrowser', 'Vyrebrowser', 'globe', 'System',
    'The browser that wears your look: install, update and open it.', ['Vyrebrowser'],
    'browser web internet install update default'),
  page('about', 'About this PC', 'info', 'System', "Your PC's specs, diagnostics and logs.", [],
    'system info cpu ram gpu disk fetch diagnostics log'),
  page('account', 'Account', 'user', 'You', 'Your account, its unlock code, and how you sign in.',
    ['Your account', 'Unlock code', 'Terms & Conditions', 'Account'],
    'profile picture name email password sign out pin code terms'),
  page('updates', 'Updates & news', 'star', 'You', "Vyreshell keeps itself up to date; here's everything new.",
    ['Updates'], "whats new what's new update changelog version release"),
  page('arcade', 'Arcade', 'play', 'You',
    'Two dozen small games for a quiet minute. Your progress stays on this PC.', [], k_arcade_words,
    { hidden: true }),
]);

export const k_aliases = Object.freeze({
  ap: 'style',
  'ap:themes': 'style',
  theme: 'style',
  'ap:wallpaper': 'wallpaper',
  'ap:looks': 'looks',
  'ap:cursors': 'sounds',
  cursors: 'sounds',
  'ap:lighting': 'lighting',
  'ap:bar': 'bar',
  shell: 'bar',
  'ap:widgets': 'widgets',
  desktop_widgets: 'widgets',
  desktop: 'apps',
  browser: 'vyrebrowser',
  optimiser: 'optimise',
  sysinfo: 'about',
  whatsnew: 'updates',
});

export const pageById = (id) => k_pages.find((p) => p.id === id) ?? null;
export const pageIndex = (id) => k_pages.findIndex((p) => p.id === id);

export function visiblePages(arcade) {
  return k_pages.filter((p) => !p.hidden || arcade);
}

// A requested id or alias as the page to show: anything that is not a visible page is Home.
export function resolvePage(requested, arcade) {
  const key = typeof requested === 'string' ? requested : '';
  const id = Object.hasOwn(k_aliases, key) ? k_aliases[key] : key;
  const found = pageById(id);
  return found && (!found.hidden || arcade) ? found.id : 'home';
}

export function direction(fromId, toId) {
  return pageIndex(toId) >= pageIndex(fromId) ? 'down' : 'up';
}

// The module a section's body comes from: its title in camelCase, every non-letter/digit
// dropped ("Window manager" is windowManager, "Terms & Conditions" termsConditions).
export function sectionModuleName(title) {
  const words = String(title ?? '')
    .split(/[^A-Za-z0-9]+/)
    .filter(Boolean);
  return words
    .map((w, i) => (i === 0 ? w.charAt(0).toLowerCase() + w.slice(1) : w.charAt(0).toUpperCase() + w.slice(1)))
    .join('');
}

export const k_search_limit = 8;

const wordsOf = (query) => String(query ?? '').trim().toLowerCase().split(/\s+/).filter(Boolean);
const holdsAll = (text, words) => words.every((w) => text.includes(w));

// Section hits of a page first, then the page itself when its whole text holds every word.
export function searchPages(query, arcade) {
  const words = wordsOf(query);
  if (!words.length) return [];
  const hits = [];
  for (const p of visiblePages(arcade)) {
    for (const section of p.sections) {
      if (holdsAll(section.toLowerCase(), words)) hits.push({ page: p.id, section });
    }
    const text = [p.label, p.desc, p.words, ...p.sections].join(' ').toLowerCase();
    if (holdsAll(text, words)) hits.push({ page: p.id, section: null });
    if (hits.length >= k_search_limit) break;
  }
  return hits.slice(0, k_search_limit);
}

export const noMatchText = (query) => `Nothing matches “${query}”`;

// Where a page search text lands: a section titled exactly so, else the first labelled row or
// section whose text holds every word. `places` are in page order, each { kind, text }.
export function findPlace(places, target) {
  const want = String(target ?? '').trim().toLowerCase();
  if (!want) return -1;
  const exact = places.findIndex((p) => p.kind === 'section' && p.text.trim().toLowerCase() === want);
  if (exact >= 0) return exact;
  const words = wordsOf(want);
  return places.findIndex((p) => holdsAll(p.text.toLowerCase(), words));
}
