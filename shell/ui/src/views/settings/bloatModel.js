// The Remove bloat card's logic: its groups, selection, button texts and the notice of a removal.

export const k_recommended = 'Recommended';
export const k_optional = 'Optional (some people use these)';

const list = (value) => (Array.isArray(value) ? value : []);

// The two groups in the list's order, each only when it has entries.
export function bloatGroups(apps) {
  const all = list(apps);
  return [
    { title: k_recommended, items: all.filter((a) => a.recommended) },
    { title: k_optional, items: all.filter((a) => !a.recommended) },
  ].filter((g) => g.items.length);
}

export const recommendedNames = (apps) => new Set(list(apps).filter((a) => a.recommended).map((a) => a.name));

// The selected names in the list's order.
export const selectedInOrder = (apps, selected) => list(apps).filter((a) => selected.has(a.name));

export const removeButtonText = (n) => ` Remove ${n > 0 ? n : ''}…`;

export const confirmTitle = (n) => `Remove ${n} app${n > 1 ? 's' : ''}?`;

// What a removal answered, as one notice. A removal the change log missed cannot be undone
// from it, so the notice names it instead of promising it back.
export function removalNotice(answer) {
  const removed = list(answer?.removed).map(String);
  const failed = list(answer?.failed);
  const notLogged = list(answer?.notLogged).map(String);
  let text = `Removed ${removed.length}: ${removed.length ? removed.join(', ') : 'nothing'}.`;
  if (failed.length) text += ` Couldn't remove ${failed.map((f) => String(f?.name ?? '')).join(', ')}.`;
  if (!notLogged.length) {
    text += ' Undo all changes brings them back.';
  } else {
    const rest = [...removed];
    for (const label of notLogged) {
      const at = rest.indexOf(label);
      if (at >= 0) rest.splice(at, 1);
    }
    text += ` The change log couldn't record ${notLogged.join(', ')}, so Undo all changes can't bring ${
      notLogged.length > 1 ? 'them' : 'it'
    } back; reinstall from the Store if needed.`;
    if (rest.length) text += ` Undo all changes brings back ${rest.join(', ')}.`;
  }
  return { kind: failed.length || notLogged.length ? 'warn' : 'ok', text };
}
