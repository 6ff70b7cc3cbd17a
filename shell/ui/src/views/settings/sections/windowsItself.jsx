// Windows itself: the shell's cursors and sounds carried into Windows, per user and undoable.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { ColorField, ConfirmDialog, Notice, Row, Toggle } from '../../../lib/ui.js';
import { Chips } from '../controls.jsx';

export const desc =
  "Optional: carry the Vyreshell look into Windows' own cursors and sounds. Per user only, nothing in C:\\Windows changes, and Undo all changes puts Windows' originals back.";

const k_cursor_defaults = Object.freeze({ style: 'classic', shape: 'sharp', size: 32, color: '', shadow: false });
const k_preview_ms = 250;

const k_styles = [
  ['classic', 'Classic'],
  ['light', 'Light'],
  ['accent', 'Accent'],
  ['outline', 'Outline'],
  ['neon', 'Neon'],
  ['contrast', 'Contrast'],
];
const k_shapes = [
  ['sharp', 'Sharp'],
  ['round', 'Rounded'],
  ['slim', 'Slim'],
  ['dart', 'Dart'],
];
const k_sizes = [
  [32, 'Normal'],
  [48, 'Large'],
  [64, 'Larger'],
  [96, 'Huge'],
];

export const cursorRecord = (cursor) => ({ ...k_cursor_defaults, ...(cursor && typeof cursor === 'object' ? cursor : {}) });

// The file name at the end of a Windows path, or "(none)".
export const soundFileName = (current) => (current ? String(current).split('\\').pop() : '(none)');

function SoundRow({ sounds }) {
  const [plan, setPlan] = useState(null);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const open = async () => {
    try {
      const list = await api.soundSchemePlan();
      setPlan(Array.isArray(list) ? list : []);
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
    }
  };
  const apply = async () => {
    setBusy(true);
    try {
      await api.soundSchemeApply();
      setNotice({ kind: 'ok', text: 'Windows now uses the Vyreshell sounds for these events.' });
    } catch (e) {
      setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      setBusy(false);
      setPlan(null);
    }
  };
  return (
    <>
      <Row
        label="Vyreshell sounds for Windows"
        desc="Windows' default beep, notifications, warnings, errors and device plug/unplug use the Vyreshell sound theme above. Never security or UAC prompts."
      >
        <button type="button" class="btn" onClick={open}>
          Use for Windows…
        </button>
      </Row>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      {plan && (
        <ConfirmDialog
          title="Use Vyreshell sounds for Windows?"
          yes="Yes, change sounds"
          busy={busy}
          onYes={apply}
          onNo={() => !busy && setPlan(null)}
        >
          <p>
            These Windows events get a Vyreshell sound ({sounds?.theme ?? ''}, {Math.round((sounds?.volume ?? 0) * 100)}%
            volume). Exported to a .reg backup first; <b>Undo all changes</b> restores them.
          </p>
          <table class="st-sound-plan">
            <tbody>
              {plan.map((row) => (
                <tr key={row.event}>
                  <td>{row.event}</td>
                  <td class="muted">{soundFileName(row.current)}</td>
                  <td>→ {row.sound}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </ConfirmDialog>
      )}
    </>
  );
}

export default function WindowsItself({ settings, set }) {
  const cursor = cursorRecord(settings.cursor);
  const accent = settings.theme?.accent;
  const background = settings.theme?.background;
  const [on, setOn] = useState(null);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState(null);
  const [previews, setPreviews] = useState([]);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    api.cursorsState().then((state) => live.current && setOn(state === true), () => live.current && setOn(false));
    return () => {
      live.current = false;
    };
  }, []);
  const key = JSON.stringify([accent, background, cursor]);
  useEffect(() => {
    const timer = setTimeout(() => {
      api.cursorPreviews().then(
        (list) => live.current && setPreviews(Array.isArray(list) ? list : []),
        () => {},
      );
    }, k_preview_ms);
    return () => clearTimeout(timer);
  }, [key]);

  const toggle = async (next) => {
    setBusy(true);
    try {
      if (next) await api.cursorsApply();
      else await api.cursorsOff();
      if (!live.current) return;
      setOn(next);
      setNotice({ kind: 'ok', text: next ? 'Vyreshell cursors are on, in your theme colours.' : "Windows' own cursors are back." });
    } catch (e) {
      if (live.current) setNotice({ kind: 'error', text: errorText(e) });
    } finally {
      if (live.current) setBusy(false);
    }
  };
  const setCursor = (k, v) => set(['cursor'], { ...cursor, [k]: v });

  return (
    <div class="st-windows-itself">
      <Row
        label="Vyreshell cursors"
        desc="Drawn by Vyreshell in your theme colours, in the style, shape and size you pick below. Off puts Windows' own cursors back exactly as they were (size too)."
      >
        <Toggle value={!!on} disabled={busy || on === null} onChange={toggle} />
      </Row>
      <Row
        label="Follow my theme colour"
        desc="When the theme or a look changes the accent, the cursors are redrawn in the new colour by themselves (a second or two later)."
      >
        <Toggle value={!settings.cursorsStatic} disabled={!on} onChange={(v) => set(['cursorsStatic'], !v)} />
      </Row>
      <Row
        label="Style"
        desc="Classic: dark with a coloured edge. Light: white. Accent: filled with your colour. Outline: see-through. Neon: a glowing edge. Contrast: black and white."
      >
        <Chips value={cursor.style} options={k_styles} onChange={(v) => setCursor('style', v)} />
      </Row>
      <Row label="Pointer shape" desc="The arrow you point with (and the help, busy and link-select arrows).">
        <Chips value={cursor.shape} options={k_shapes} onChange={(v) => setCursor('shape', v)} />
      </Row>
      <Row label="Size" desc="Bigger pointers are easier to find on large or high-resolution screens.">
        <Chips value={cursor.size} options={k_sizes} onChange={(v) => setCursor('size', v)} />
      </Row>
      <Row label="Colour" desc="Your theme's accent, or a colour of your own that stays put when the theme changes.">
        <Chips
          value={cursor.color ? 'own' : 'theme'}
          options={[
            ['theme', 'Theme accent'],
            ['own', 'My colour'],
          ]}
          onChange={(v) => setCursor('color', v === 'theme' ? '' : cursor.color || String(accent || '#1793d1').toLowerCase())}
        />
        {cursor.color && <ColorField value={cursor.color} onChange={(v) => setCursor('color', v.toLowerCase())} />}
      </Row>
      <Row label="Drop shadow" desc="A soft shadow under the cursor, so it floats above what you point at.">
        <Toggle value={cursor.shadow} onChange={(v) => setCursor('shadow', v)} />
      </Row>
      {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      <div class="st-cursor-strip">
        {previews.map(([role, image], n) => (
          <figure key={role} title={role} style={{ animationDelay: `${n * 20}ms` }}>
            <img src={image} alt={role} />
            <figcaption>{role}</figcaption>
          </figure>
        ))}
      </div>
      {!on && (
        <p class="muted">
          These are previews. Turn on Vyreshell cursors above to use them; once they're on, changes apply straight away.
        </p>
      )}
      <SoundRow sounds={settings.sounds} />
    </div>
  );
}
