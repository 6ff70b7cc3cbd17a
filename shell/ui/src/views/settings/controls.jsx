// Small controls the surface pages share beside the page modules' own.

export function Chips({ value, options, onChange }) {
  return (
    <div class="chips">
      {options.map(([v, label]) => (
        <button type="button" key={String(v)} class={v === value ? 'chip on' : 'chip'} onClick={() => onChange(v)}>
          {label}
        </button>
      ))}
    </div>
  );
}

export const px = (v) => `${v}px`;
export const percent = (v) => `${v}%`;
