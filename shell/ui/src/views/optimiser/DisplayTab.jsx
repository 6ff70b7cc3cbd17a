// The optimiser's Display tab: every display with its modes, trying a mode behind the shell's
// 15-second revert, and keeping or reverting it in the confirmation.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText, listen } from '../../lib/api.js';
import {
  chooseResolution,
  k_scaling_choices,
  modeOfSelection,
  modeText,
  ratesAt,
  resolutions,
  selectionOf,
  sizeText,
} from '../../lib/displayModes.js';
import { TabStyle } from './tabStyle.jsx';
import { Notice, Section, Select } from '../../lib/ui.js';

const k_count_from = 15;

function DisplayCard({ monitor, selection, onSelect, busy, onApply }) {
  const modes = monitor.modes || [];
  const rates = ratesAt(modes, selection.resolution);
  const c = monitor.current;
  return (
    <div class="display-card" style="padding:12px;border:1px solid var(--border);border-radius:var(--radius);margin:8px 0">
      <div style="display:flex;gap:8px;align-items:center">
        <b>{monitor.name}</b>
        {monitor.primary ? <span class="chip on">primary</span> : null}
      </div>
      <div class="muted" style="font-size:12px;margin:4px 0 10px">
        {`${monitor.device} · now ${modeText(c)} · ${monitor.scaling}`}
      </div>
      <div style="display:flex;gap:8px;flex-wrap:wrap;align-items:center">
        <Select
          value={selection.resolution}
          options={resolutions(modes)}
          onChange={(r) => onSelect(chooseResolution(selection, modes, r))}
        />
        <Select
          value={String(selection.hz)}
          options={rates.map((hz) => [String(hz), `${hz} Hz`])}
          onChange={(hz) => onSelect({ ...selection, hz: Number(hz) })}
        />
        <Select value={selection.scaling} options={k_scaling_choices} onChange={(s) => onSelect({ ...selection, scaling: s })} />
        <button type="button" class="btn primary" disabled={busy} onClick={onApply}>
          Apply…
        </button>
      </div>
    </div>
  );
}

export default function DisplayTab() {
  const [data, setData] = useState(null);
  const [selections, setSelections] = useState({});
  const [message, setMessage] = useState(null);
  const [tried, setTried] = useState(null);
  const [count, setCount] = useState(k_count_from);
  const timer = useRef(null);

  const stopCount = () => {
    if (timer.current) clearInterval(timer.current);
    timer.current = null;
  };

  const load = () =>
    api.displayMonitors().then(
      (answer) => {
        setData(answer);
        const next = {};
        for (const m of answer.monitors || []) next[m.device] = selectionOf(m);
        setSelections(next);
      },
      (e) => setMessage({ kind: 'error', text: errorText(e) }),
    );

  useEffect(() => {
    load();
    let off = null;
    let gone = false;
    listen('display://reverted', () => {
      stopCount();
      setTried(null);
      setMessage({ kind: 'warn', text: 'No answer, so the previous mode is back.' });
      load();
    }).then(
      (un) => {
        if (gone) un();
        else off = un;
      },
      () => {},
    );
    return () => {
      gone = true;
      stopCount();
      if (off) off();
    };
  }, []);

  const apply = (monitor) => {
    const selection = selections[monitor.device];
    const mode = modeOfSelection(selection);
    setMessage(null);
    api.displayTry(monitor.device, mode, selection.scaling).then(
      () => {
        setTried({ device: monitor.device, mode, scaling: selection.scaling });
        setCount(k_count_from);
        stopCount();
        timer.current = setInterval(() => setCount((n) => (n > 1 ? n - 1 : 1)), 1000);
      },
      (e) => setMessage({ kind: 'error', text: errorText(e) }),
    );
  };

  const revert = () => {
    stopCount();
    setTried(null);
    api.displayCancel().finally(load);
  };

  const keep = () => {
    stopCount();
    const t = tried;
    api.displayKeep(t.device, t.mode, t.scaling).then(
      () =>
        setMessage({
          kind: 'ok',
          text: `Saved ${modeText(t.mode)} as your desktop mode. "Undo all changes" can put the old one back.`,
        }),
      (e) => setMessage({ kind: 'error', text: errorText(e) }),
    );
    setTried(null);
    load();
  };

  const saved = data?.saved;
  return (
    <div class="opt-tab display-tab">
      <TabStyle />
      <Section
        title="Displays"
        desc={
          saved ? (
            <span>
              Desktop mode saved in Windows: <b>{modeText(saved)}</b>. Game profiles switch away from it and come back to it.
            </span>
          ) : null
        }
      >
        {message ? <Notice kind={message.kind}>{message.text}</Notice> : null}
        {(data?.monitors || []).map((m) =>
          selections[m.device] ? (
            <DisplayCard
              key={m.device}
              monitor={m}
              selection={selections[m.device]}
              busy={!!tried}
              onSelect={(s) => setSelections((all) => ({ ...all, [m.device]: s }))}
              onApply={() => apply(m)}
            />
          ) : null,
        )}
        <Notice kind="info">
          Need a resolution that isn't listed (e.g. {sizeText(1440, 1080)} for a stretched game)? Add it in your graphics driver: NVIDIA Control
          Panel → Change resolution → Customize…, AMD Software → Display → Custom Resolutions, or Intel Graphics Command Center → Display →
          Custom. Then{' '}
          <a
            href="#"
            class="rescan"
            onClick={(e) => {
              e.preventDefault();
              load();
            }}
          >
            re-scan modes
          </a>
          . For "Stretched" to fill the screen, set the driver's scaling to "Full-screen" / "Perform scaling on: GPU". Vyreshell never writes driver
          settings.
        </Notice>
      </Section>
      {tried ? (
        <div class="modal-backdrop">
          <div class="modal" role="dialog" aria-modal="true">
            <h3>Keep these display settings?</h3>
            <div class="modal-body">
              {modeText(tried.mode)}. Reverting in <b class="revert-count">{count} s</b> unless you keep them.
            </div>
            <div class="modal-actions">
              <button type="button" class="btn" onClick={revert}>
                Revert
              </button>
              <button type="button" class="btn primary" onClick={keep}>
                Keep changes
              </button>
            </div>
          </div>
        </div>
      ) : null}
    </div>
  );
}
