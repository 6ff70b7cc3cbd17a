// Controls the settings sections share.

export function Switch({ label, note, checked, onChange }) {
  return (
    <label class="set-row">
      <span>
        {label}
        {note && <small>{note}</small>}
      </span>
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
    </label>
  );
}

// A drop-down of [value, label] pairs; values are texts, as the element keeps them.
export function Select({ label, note, value, options, onChange, name }) {
  return (
    <label class="set-row">
      <span>
        {label}
        {note && <small>{note}</small>}
      </span>
      <select class="set-select" name={name} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        {options.map(([v, text]) => (
          <option key={v} value={v} selected={v === value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}
