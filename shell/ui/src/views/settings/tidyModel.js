// The desktop-tidy section's texts and grouping, kept apart from its drawing.

// The moves by group, groups in the order they first occur.
export function movesByGroup(moves) {
  const groups = new Map();
  for (const m of moves ?? []) {
    if (!groups.has(m.group)) groups.set(m.group, []);
    groups.get(m.group).push(m);
  }
  return [...groups.entries()].map(([group, items]) => ({ group, items }));
}

export function skippedText(skipped) {
  return `Skipped: ${skipped.map((s) => `${s.file} (${s.reason})`).join(', ')}`;
}

export function publicText(count) {
  return `${count} shortcut(s) on the shared Public desktop are left alone: moving them needs administrator rights.`;
}

// The message after a tidy's answer.
export function tidyMessage(answer) {
  const errors = answer?.errors ?? [];
  let text = `Moved ${answer?.moved ?? 0} shortcut(s) into folders.`;
  if (errors.length) text += ` Not moved: ${errors.join('; ')}`;
  text += ' Undo: Optimiser → Undo all changes.';
  return { kind: errors.length ? 'warn' : 'ok', text };
}
