// The app groups as the pages edit them: the built-in ids, new groups and the edits the settings
// section saves.

export const builtinGroupIds = Object.freeze([
  'games', 'launchers', 'browsers', 'chat', 'creative', 'media', 'dev', 'tools', 'other',
]);

export const isBuiltinGroup = (id) => builtinGroupIds.includes(id);

export function newGroup(nowMs) {
  return { id: `g-${nowMs}`, name: 'New group', color: '#7aa2f7' };
}

// How many manual choices name each group.
export function assignedCounts(file) {
  const counts = new Map();
  for (const group of Object.values(file?.assign || {})) counts.set(group, (counts.get(group) || 0) + 1);
  return counts;
}

export function withGroup(file, index, change) {
  return { ...file, groups: file.groups.map((g, i) => (i === index ? { ...g, ...change } : g)) };
}

export function withoutGroup(file, index) {
  return { ...file, groups: file.groups.filter((_, i) => i !== index) };
}

export function withNewGroup(file, nowMs) {
  return { ...file, groups: [...file.groups, newGroup(nowMs)] };
}

export function withoutChoices(file) {
  return { ...file, assign: {} };
}

export function resetLabel(file) {
  const n = Object.keys(file?.assign || {}).length;
  return `Reset ${n} manual choice(s)`;
}
