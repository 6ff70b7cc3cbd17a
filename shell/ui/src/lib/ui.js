// Form rows, controls, titled sections and dialogs of the settings-like views.

import { createContext, h } from 'preact';
import { useContext } from 'preact/hooks';

// Null, or the titles of the sections a search leaves on screen.
export const SectionFilter = createContext(null);

export function sectionId(title) {
  const slug = String(title ?? '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return `sec-${slug}`;
}

export function Section({ title, desc, actions, children }) {
  const shown = useContext(SectionFilter);
  if (Array.isArray(shown) && !shown.includes(title)) return null;
  return h(
    'section',
    { class: 'section', id: sectionId(title), 'data-title': title },
    h(
      'header',
      { class: 'section-head' },
      h('div', { class: 'section-titles' }, h('h2', null, title), desc ? h('p', { class: 'muted' }, desc) : null),
      actions ? h('div', { class: 'section-actions' }, actions) : null,
    ),
    children,
  );
}

export function Row({ label, desc, children }) {
  return h(
    'div',
    { class: 'row' },
    h('div', { class: 'row-label' }, h('span', null, label), desc ? h('small', { class: 'muted' }, desc) : null),
    h('div', { class: 'row-control' }, children),
  );
}

export function Toggle({ value, onChange, disabled }) {
  const on = !!value;
  return h(
    'button',
    {
      type: 'button',
      role: 'switch',
      class: on ? 'toggle on' : 'toggle',
      'aria-checked': on ? 'true' : 'false',
      disabled: !!disabled,
      onClick: () => onChange?.(!on),
    },
    h('span', { class: 'toggle-knob' }),
  );
}

export function Slider({ value, min, max, step = 1, onChange, fmt }) {
  return h(
    'div',
    { class: 'slider' },
    h('input', {
      type: 'range',
      min,
      max,
      step,
      value,
      onInput: (e) => onChange?.(Number(e.currentTarget.value)),
    }),
    h('span', { class: 'slider-value mono' }, typeof fmt === 'function' ? fmt(value) : String(value)),
  );
}

// What the colour text field reports: a hash and six hex digits, lower-cased,
// or nothing while the text is anything else.
export function colourFromText(text) {
  const t = String(text ?? '').trim();
  return /^#[0-9a-f]{6}$/i.test(t) ? t.toLowerCase() : null;
}

export function ColorField({ value, onChange }) {
  return h(
    'div',
    { class: 'color-field' },
    h('input', { type: 'color', value, onInput: (e) => onChange?.(e.currentTarget.value) }),
    h('input', {
      type: 'text',
      class: 'mono',
      value,
      spellcheck: false,
      onInput: (e) => {
        const colour = colourFromText(e.currentTarget.value);
        if (colour) onChange?.(colour);
      },
    }),
  );
}

export function Select({ value, options, onChange }) {
  return h(
    'select',
    { value, onChange: (e) => onChange?.(e.currentTarget.value) },
    (options || []).map((option) => {
      const [v, label] = Array.isArray(option) ? option : [option, option];
      return h('option', { key: String(v), value: v }, String(label));
    }),
  );
}

export function ConfirmDialog({ title, children, yes, danger, onYes, onNo, busy }) {
  return h(
    'div',
    {
      class: 'modal-backdrop',
      onClick: (e) => {
        if (e.target === e.currentTarget) onNo?.();
      },
    },
    h(
      'div',
      { class: 'modal', role: 'dialog', 'aria-modal': 'true' },
      h('h3', null, title),
      h('div', { class: 'modal-body' }, children),
      h(
        'div',
        { class: 'modal-actions' },
        h('button', { type: 'button', class: 'btn', disabled: !!busy, onClick: () => onNo?.() }, 'Cancel'),
        h(
          'button',
          { type: 'button', class: danger ? 'btn danger' : 'btn primary', disabled: !!busy, onClick: () => onYes?.() },
          busy ? 'Working…' : yes,
        ),
      ),
    ),
  );
}

export function Notice({ kind = 'info', children }) {
  return h('div', { class: `notice ${kind}`, role: kind === 'error' ? 'alert' : 'status' }, children);
}
