// Controls the settings sections share.
import { clampStep, colourValue } from '../../lib/settingsView.js';

// `caveat` is a second note line, for what the switch cannot do where the program runs.
export function Switch({ label, note, caveat, k, checked, disabled = false, onChange }) {
  return (
    <label class="set-row" data-key={k}>
      <span>
        {label}
        {note && <small>{note}</small>}
        {caveat && <small class="set-caveat">{caveat}</small>}
      </span>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.currentTarget.checked)} />
    </label>
  );
}

// A labelled row around any control: the label with its note on the left, the control on the right.
export function Row({ label, note, k, children }) {
  return (
    <div class="set-row" data-key={k}>
      <span>
        {label}
        {note && <small>{note}</small>}
      </span>
      <div class="set-control">{children}</div>
    </div>
  );
}

// One of fixed values as a row of buttons; `options` are [value, label] pairs.
export function Segmented({ label, note, k, options, value, onChange }) {
  return (
    <Row label={label} note={note} k={k}>
      <div class="seg" role="radiogroup" aria-label={label}>
        {options.map(([v, text]) => (
          <button type="button" key={String(v)} role="radio" aria-checked={v === value} class={v === value ? 'on' : ''} onClick={() => v !== value && onChange(v)}>
            {text}
          </button>
        ))}
      </div>
    </Row>
  );
}

// One of fixed values as a drop-down; `options` are [value, label] pairs. The element keeps the
// values as texts; the choice hands back the option's own value, of its own kind. A value that is
// none of the options is shown as it is.
export function Select({ label, note, k, name, options, value, onChange }) {
  const known = options.some(([v]) => v === value);
  const picked = (text) => {
    const option = options.find(([v]) => String(v) === text);
    if (option) onChange(option[0]);
  };
  return (
    <Row label={label} note={note} k={k}>
      <select class="set-select" name={name} aria-label={label} value={String(value)} onChange={(e) => picked(e.currentTarget.value)}>
        {!known && <option value={String(value)}>{String(value)}</option>}
        {options.map(([v, text]) => (
          <option key={String(v)} value={String(v)} selected={v === value}>
            {text}
          </option>
        ))}
      </select>
    </Row>
  );
}

// A number within [min, max] on its step; `format` shows the value, by default with the unit after it.
export function Slider({ label, note, k, min, max, step, unit = '', value, format, onChange, children }) {
  const shown = format ? format(value) : `${value}${unit}`;
  return (
    <Row label={label} note={note} k={k}>
      <input type="range" class="set-slider" aria-label={label} min={min} max={max} step={step} value={value} onInput={(e) => onChange(clampStep(e.currentTarget.value, min, max, step))} />
      <output class="set-value">{shown}</output>
      {children}
    </Row>
  );
}

// A text field that stores its text when it loses the focus or on Enter, and only when changed.
export function TextInput({ value, onCommit, placeholder, label, class: cls = 'set-text' }) {
  const commit = (e) => {
    const text = e.currentTarget.value;
    if (text !== value) onCommit(text);
  };
  return (
    <input
      type="text"
      class={cls}
      aria-label={label}
      value={value}
      placeholder={placeholder}
      spellcheck={false}
      onBlur={commit}
      onKeyDown={(e) => e.key === 'Enter' && commit(e)}
    />
  );
}

export function TextField({ label, note, k, value, onCommit, placeholder, children }) {
  return (
    <Row label={label} note={note} k={k}>
      <TextInput label={label} value={value} placeholder={placeholder} onCommit={onCommit} />
      {children}
    </Row>
  );
}

// A colour picker beside a text field that takes only "#" and six hex digits; both store the
// colour in lower case. `shown` is the colour to show while `value` is empty.
export function ColourField({ label, note, k, value, shown, onChange, children }) {
  const current = value || shown || '#000000';
  const typed = (e) => {
    const el = e.currentTarget;
    const colour = colourValue(el.value);
    if (colour === null) el.value = value;
    else if (colour !== value) onChange(colour);
  };
  return (
    <Row label={label} note={note} k={k}>
      <input type="color" class="set-colour" aria-label={label} value={current.toLowerCase()} onInput={(e) => onChange(e.currentTarget.value.toLowerCase())} />
      <input
        type="text"
        class="set-text set-hex"
        aria-label={`${label} (hex)`}
        value={value}
        placeholder={shown}
        maxLength={7}
        spellcheck={false}
        onBlur={typed}
        onKeyDown={(e) => e.key === 'Enter' && typed(e)}
      />
      {children}
    </Row>
  );
}
