// The settings page (vyre://settings#<section>): the section list and the shown section's body.
import { useRef } from 'preact/hooks';
import { resolvePageTheme } from '../../lib/theme.js';
import { k_section_bodies } from './sections.js';

export const k_sections = [
  ['appearance', 'Appearance'],
  ['tabs', 'Tabs & layout'],
  ['toolbar', 'Toolbar'],
  ['newtab', 'New tab page'],
  ['search', 'Search'],
  ['privacy', 'Privacy & blocker'],
  ['sites', 'Site settings'],
  ['startup', 'Startup'],
  ['downloads', 'Downloads'],
  ['shortcuts', 'Keyboard shortcuts'],
  ['file', 'Settings file'],
  ['about', 'About'],
];

const known = (id) => k_sections.some(([s]) => s === id);

// The section shown is the one the address's fragment names, so choosing one rewrites the
// fragment in place (`setUrl`, no new history entry) and the typed address or a restored session
// opens the same section. `props` reach the section's body as they are: the record, `set` (takes
// the whole new record), the blocker's state and whatever else the page hands down.
export function SettingsPage({ url, setUrl, version, ...props }) {
  const wanted = (url.split('#')[1] || '').trim();
  const section = known(wanted) ? wanted : k_sections[0][0];
  const page = useRef(null);
  const choose = (id) => {
    setUrl(`vyre://settings#${id}`);
    if (page.current) page.current.scrollTop = 0;
  };
  const Body = k_section_bodies[section];
  return (
    <section class="internal settings-page" ref={page}>
      <nav class="set-nav">
        {k_sections.map(([id, title]) => (
          <button type="button" key={id} class={section === id ? 'on' : ''} onClick={() => choose(id)}>
            {title}
          </button>
        ))}
        <small>Changes apply instantly.</small>
      </nav>
      <div class="set-main">
        <h2>{k_sections.find(([id]) => id === section)[1]}</h2>
        {Body ? <Body {...props} version={version} /> : <p class="set-note">Not available yet.</p>}
        <footer class="set-foot">{`Vyrebrowser ${version} · ${resolvePageTheme(props.settings.appearance, props.shell).source}`}</footer>
      </div>
    </section>
  );
}
