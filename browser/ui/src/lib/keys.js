// The page's own side of the shortcuts: the combination text of a key press, named from its
// physical key as the native side names it for keys pressed in a tab, and the action it gives.

const k_codes = {
  Backspace: 'Backspace', Tab: 'Tab', Enter: 'Enter', NumpadEnter: 'Enter', Escape: 'Esc', Space: 'Space',
  PageUp: 'PageUp', PageDown: 'PageDown', End: 'End', Home: 'Home',
  ArrowLeft: 'Left', ArrowUp: 'Up', ArrowRight: 'Right', ArrowDown: 'Down', Delete: 'Delete',
  Equal: '=', NumpadAdd: '=', Minus: '-', NumpadSubtract: '-',
  Semicolon: ';', Comma: ',', Period: '.', Slash: '/', Backquote: '`', BracketLeft: '[', Backslash: '\\', BracketRight: ']', Quote: "'",
};

function keyName(code) {
  let m = /^Key([A-Z])$/.exec(code) || /^Digit([0-9])$/.exec(code) || /^(F[0-9]{1,2})$/.exec(code);
  if (m) return m[1];
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return `Num${m[1]}`;
  return k_codes[code] || '';
}

// "Ctrl+Alt+Shift+<key>", empty for a key without a name.
export function comboOf(e) {
  const name = keyName(e.code || '');
  if (!name) return '';
  return `${e.ctrlKey ? 'Ctrl+' : ''}${e.altKey ? 'Alt+' : ''}${e.shiftKey ? 'Shift+' : ''}${name}`;
}

const k_fixed = {
  'Ctrl+9': 'tabLast',
  'Ctrl+PageDown': 'nextTab',
  'Ctrl+PageUp': 'prevTab',
  'Alt+D': 'focusAddress',
  F6: 'focusAddress',
  F5: 'reload',
};

// The combinations of one stored shortcut text, read as the native side reads it: split at
// commas, except a comma right after "+" ("Ctrl+,", the comma key), each trimmed of spaces,
// empty ones dropped.
export function splitKeys(text) {
  const out = [];
  const take = (piece) => {
    const t = piece.replace(/^ +| +$/g, '');
    if (t) out.push(t);
  };
  const s = String(text ?? '');
  let start = 0;
  for (let i = 0; i < s.length; i++) {
    if (s[i] === ',' && (i === 0 || s[i - 1] !== '+')) {
      take(s.slice(start, i));
      start = i + 1;
    }
  }
  take(s.slice(start));
  return out;
}

// The first action of the stored table whose keys list the combination, else a fixed one.
export function actionFor(shortcuts, combo) {
  if (!combo) return null;
  for (const [action, keys] of Object.entries(shortcuts || {})) {
    if (splitKeys(keys).includes(combo)) return action;
  }
  const m = /^Ctrl\+([1-8])$/.exec(combo);
  if (m) return `tab${m[1]}`;
  return k_fixed[combo] || null;
}
