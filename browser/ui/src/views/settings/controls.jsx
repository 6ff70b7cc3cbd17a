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
