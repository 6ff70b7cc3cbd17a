// The Dock page.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../../../lib/api.js';
import { Row, Select, Slider, Toggle } from '../../../lib/ui.js';
import { px } from '../controls.jsx';
import { appMatches, pinApp, unpinApp } from '../editors.js';

const ignore = () => {};

export const desc = 'Optional, centred at the bottom; slides away when not in use.';

export default function Dock({ settings, set, setMany }) {
  const dock = settings.dock ?? {};
  const [apps, setApps] = useState([]);
  const [text, setText] = useState('');
  useEffect(() => {
    api.listApps(false).then((list) => setApps(Array.isArray(list) ? list : []), ignore);
  }, []);
  const pinned = Array.isArray(dock.pinned) ? dock.pinned : [];
  return (
    <div>
      <Row label="Show the dock">
        <Toggle value={dock.enabled} onChange={(v) => set(['dock', 'enabled'], v)} />
      </Row>
      <Row label="Auto-hide">
        <Toggle value={dock.autohide} onChange={(v) => set(['dock', 'autohide'], v)} />
      </Row>
      <Row label="Icon size">
        <Slider value={dock.iconSize} min={28} max={64} fmt={px} onChange={(v) => set(['dock', 'iconSize'], v)} />
      </Row>
      <Row label="Edge" desc="Left and right docks stand upright and slide in from that edge.">
        <Select
          value={dock.position || 'bottom'}
          options={[
            ['bottom', 'Bottom'],
            ['left', 'Left'],
            ['right', 'Right'],
          ]}
          onChange={(v) => set(['dock', 'position'], v)}
        />
      </Row>
      <Row
        label="Win key shows the dock"
        desc="With Vyreshell Start the dock stays up while Start is open; with Windows Start it appears for a few seconds."
      >
        <Toggle value={dock.winKey} onChange={(v) => set(['dock', 'winKey'], v)} />
      </Row>
      <Row label="Magnify on hover" desc="Icons grow under the mouse, their neighbours a little.">
        <Toggle value={dock.magnify} onChange={(v) => set(['dock', 'magnify'], v)} />
      </Row>
      <Row label="Pinned apps">
        <div class="st-pins">
          <div class="chips">
            {pinned.map((p) => (
              <span class="chip on st-pin" key={p.appId}>
                {p.name}
                <button type="button" aria-label={`Unpin ${p.name}`} onClick={() => setMany(unpinApp(dock, p.appId))}>
                  ×
                </button>
              </span>
            ))}
          </div>
          <input type="text" placeholder="Add an app…" value={text} onInput={(e) => setText(e.currentTarget.value)} />
          <div class="chips">
            {appMatches(apps, text).map((app) => (
              <button
                type="button"
                class="chip"
                key={app.AppID}
                onClick={() => {
                  setMany(pinApp(dock, app));
                  setText('');
                }}
              >
                + {app.Name}
              </button>
            ))}
          </div>
        </div>
      </Row>
    </div>
  );
}
