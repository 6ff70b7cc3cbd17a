// The optimiser's own window: its title bar, which moves the window, a side bar with the
// Display, Game profiles and System tabs, and the chosen tab's parts, each loaded by name.

import { useEffect, useState } from 'preact/hooks';
import { closeWindow, minimiseWindow, startDragging } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { Section } from '../lib/ui.js';
import { useEditableSettings } from '../lib/useEditableSettings.js';
import { k_system_sections, k_tabs, loadPart, missingText, reportMissing } from './optimiser/parts.js';

const ignore = () => {};

const k_status = { saving: 'saving…', saved: 'saved' };

export default function OptimiserApp() {
  const { settings, status, set, setMany, update, refresh } = useEditableSettings();
  const [tab, setTab] = useState('display');
  if (!settings) return <div class="op-loading">Loading…</div>;
  const props = { settings, set, setMany, update, refresh, status };
  const shown = k_tabs.find((t) => t.id === tab) ?? k_tabs[0];
  return (
    <div class="op">
      <TitleBar status={status} />
      <div class="op-body">
        <nav class="op-side" aria-label="Optimiser">
          {k_tabs.map((t) => (
            <button
              type="button"
              key={t.id}
              data-tab={t.id}
              class={t.id === shown.id ? 'op-tab on' : 'op-tab'}
              onClick={() => setTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </nav>
        <main class="op-main" key={shown.id} data-tab={shown.id}>
          {shown.module ? <TabPart tab={shown} props={props} /> : <SystemTab props={props} />}
        </main>
      </div>
    </div>
  );
}

function TitleBar({ status }) {
  const saved = k_status[status] ?? '';
  return (
    <header class="op-title">
      <div class="op-drag" onMouseDown={(e) => e.button === 0 && startDragging().catch(ignore)}>
        <Icon name="shield" size={14} />
        <span class="op-brand"> vyreshell </span>
        <span class="muted">optimiser</span>
        {saved && <span class="op-status muted">{saved}</span>}
      </div>
      <button type="button" class="op-winbtn" title="Minimise" aria-label="Minimise" onClick={() => minimiseWindow().catch(ignore)}>
        <Icon name="minus" size={14} />
      </button>
      <button type="button" class="op-winbtn close" title="Close" aria-label="Close" onClick={() => closeWindow().catch(ignore)}>
        <Icon name="close" size={14} />
      </button>
    </header>
  );
}

// A part's module once fetched: undefined while it loads, null when the build lacks it.
function usePart(name) {
  const [module, setModule] = useState(undefined);
  useEffect(() => {
    let live = true;
    loadPart(name).then((m) => live && setModule(m));
    return () => {
      live = false;
    };
  }, [name]);
  return module;
}

function TabPart({ tab, props }) {
  const module = usePart(tab.module);
  if (module === undefined) return null;
  if (!module) {
    const what = `The ${tab.label} tab`;
    reportMissing(tab.module, what);
    return <p class="op-missing muted">{missingText(what)}</p>;
  }
  const Body = module.default;
  return <Body {...props} />;
}

function SystemSection({ section, props }) {
  const module = usePart(section.module);
  if (module === undefined) return null;
  if (!module) {
    reportMissing(section.module, `The section "${section.title}" of the Optimiser`);
    return null;
  }
  const Body = module.default;
  const desc = typeof module.desc === 'function' ? module.desc(props) : module.desc;
  return (
    <Section title={section.title} desc={desc}>
      <Body {...props} />
    </Section>
  );
}

function SystemTab({ props }) {
  return (
    <div class="op-page">
      {k_system_sections.map((s) => (
        <SystemSection key={s.module} section={s} props={props} />
      ))}
    </div>
  );
}
