// Appearance: the theme (the shell's look or one of the browser's own), the overrides on top of
// it, and how web pages are shown.
import { resolvePageTheme } from '../../lib/theme.js';
import { editCustomColour, fontOptions, followNote, glassNote, k_custom_colours, percent, themeBeneath, themeCards, withValue } from '../../lib/settingsView.js';
import { ColourField, Segmented, Select, Slider, Switch } from './controls.jsx';

const k_density = [
  ['compact', 'Compact'],
  ['comfortable', 'Comfortable'],
  ['spacious', 'Spacious'],
];
const k_animation = [
  [0, 'Off'],
  [0.5, 'Fast'],
  [1, 'Normal'],
  [1.6, 'Slow'],
];
const k_site_scheme = [
  ['theme', "Match the browser's theme"],
  ['system', 'Follow Windows'],
  ['light', 'Always light'],
  ['dark', 'Always dark'],
];
const k_zooms = [0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5].map((z) => [z, percent(z)]);
const k_bookmarks_bar = [
  ['always', 'Always'],
  ['newtab', 'On new tab'],
  ['never', 'Never'],
];
const k_shapes = [
  ['', 'Standard'],
  ['expressive', 'Expressive'],
];

function ThemeGrid({ custom, pick }) {
  return (
    <div class="theme-grid" role="radiogroup" aria-label="Built-in themes">
      {themeCards(custom).map(({ look, tone, chosen }) => (
        <button
          type="button"
          key={look.name}
          role="radio"
          aria-checked={chosen}
          class={chosen ? 'theme-card on' : 'theme-card'}
          style={{
            background: look.background,
            color: look.foreground,
            borderColor: chosen ? look.accent : look.border,
            borderRadius: `${Math.min(18, look.radius)}px`,
          }}
          onClick={() => pick(look)}
        >
          <span class="theme-swatches">
            {[look.background, look.surface, look.accent, look.foreground].map((c, i) => (
              <i key={i} style={{ background: c, borderColor: look.border }} />
            ))}
          </span>
          <b>{look.name}</b>
          <small style={{ color: look.muted }}>{tone}</small>
        </button>
      ))}
    </div>
  );
}

export default function AppearanceSection({ settings, set, shell }) {
  const a = settings.appearance;
  const put = (key, value) => set(withValue(settings, ['appearance', key], value));
  const theme = resolvePageTheme(a, shell);
  const beneath = themeBeneath(a, shell);
  const custom = a.custom || {};
  return (
    <div class="set-body" data-section="appearance">
      <section class="set-card" data-block="theme">
        <h3>Theme</h3>
        <p class="set-note">Vyrebrowser can dress itself in your current Vyreshell look and follow it live, or use a theme of its own.</p>
        <Switch label="Follow Vyreshell" k="appearance.followVyreshell" note={followNote(shell)} checked={a.followVyreshell} onChange={(v) => put('followVyreshell', v)} />
        {!a.followVyreshell && (
          <>
            <ThemeGrid custom={custom} pick={(look) => put('custom', { ...look })} />
            <h4>Your colours</h4>
            <p class="set-note">Fine-tune the chosen theme.</p>
            <div class="set-colours">
              {k_custom_colours.map(([key, label]) => (
                <ColourField key={key} label={label} k={`appearance.custom.${key}`} value={custom[key] || ''} onChange={(c) => put('custom', editCustomColour(custom, key, c))} />
              ))}
            </div>
            <Segmented
              label="Shape"
              k="appearance.custom.shape"
              note="Expressive: rounder, bolder, pill buttons (like Vyreshell's expressive looks)."
              options={k_shapes}
              value={custom.shape === 'expressive' ? 'expressive' : ''}
              onChange={(v) => put('custom', { ...custom, shape: v })}
            />
          </>
        )}
      </section>
      <section class="set-card" data-block="overrides">
        <h3>Overrides</h3>
        <p class="set-note">These apply on top of whichever theme is in use.</p>
        <ColourField label="Accent colour" k="appearance.accentOverride" note="Empty = the theme's accent." value={a.accentOverride} shown={beneath.accent} onChange={(c) => put('accentOverride', c)}>
          {a.accentOverride && (
            <button type="button" class="set-button" onClick={() => put('accentOverride', '')}>
              Use theme's
            </button>
          )}
        </ColourField>
        <Slider
          label="Corner radius"
          k="appearance.radius"
          note={a.radius === -1 ? `From the theme (${beneath.radius}px)` : ''}
          min={0}
          max={24}
          step={1}
          unit="px"
          value={a.radius < 0 ? beneath.radius : a.radius}
          onChange={(v) => put('radius', v)}
        >
          {a.radius >= 0 && (
            <button type="button" class="set-button" onClick={() => put('radius', -1)}>
              Use theme's
            </button>
          )}
        </Slider>
        <Select label="Font" k="appearance.font" options={fontOptions(beneath.font)} value={a.font} onChange={(v) => put('font', v)} />
        <Segmented label="Density" k="appearance.density" note="How much space controls take." options={k_density} value={a.density} onChange={(v) => put('density', v)} />
        <Segmented label="Animation speed" k="appearance.animation" options={k_animation} value={a.animation} onChange={(v) => put('animation', v)} />
        <Switch label="Glass" k="appearance.glass" note={glassNote(theme.light)} checked={a.glass} onChange={(v) => put('glass', v)} />
      </section>
      <section class="set-card" data-block="web-pages">
        <h3>Web pages</h3>
        <Select
          label="Light or dark pages"
          k="appearance.siteScheme"
          note="What sites that support both are told to use."
          options={k_site_scheme}
          value={a.siteScheme}
          onChange={(v) => put('siteScheme', v)}
        />
        <Select label="Default zoom" k="appearance.defaultZoom" options={k_zooms} value={a.defaultZoom} onChange={(v) => put('defaultZoom', v)} />
        <Segmented label="Bookmarks bar" k="appearance.bookmarksBar" options={k_bookmarks_bar} value={a.bookmarksBar} onChange={(v) => put('bookmarksBar', v)} />
      </section>
    </div>
  );
}
