// The window-manager section's arithmetic, kept apart from its drawing.

// "Always float": one rule per line, each trimmed, blank lines dropped.
export function floatRulesFromText(text) {
  return String(text ?? '')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

export function percent(ratio) {
  return `${Math.round(Number(ratio) * 100)}%`;
}
