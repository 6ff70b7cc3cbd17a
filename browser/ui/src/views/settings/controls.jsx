// Controls the settings sections share.

// A labelled row: the label with its note on the left, the control on the right.
function Row({ label, note, children }) {
  return (
    <label class="set-row">
      <span>
        {label}
        {note && <small>{note}</small>}
      </span>
      {children}
    </label>
  );
}

export function Switch({ label, note, checked, onChange }) {
  return (
    <Row label={label} note={note}>
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
    </Row>
  );
}

// A drop-down of [value, label] pairs; values are texts, as the element keeps them.
export function Select({ label, note, value, options, onChange, name }) {
  return (
    <Row label={label} note={note}>
      <select class="set-select" name={name} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        {options.map(([v, text]) => (
          <option key={v} value={v} selected={v === value}>
            {text}
          </option>
        ))}
      </select>
    </Row>
  );
}
