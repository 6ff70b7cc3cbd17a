// The Power plan card's logic: the active plan, the switch button's state and the texts.

const list = (value) => (Array.isArray(value) ? value : []);

export const activePlan = (plans) => list(plans).find((p) => p.active) ?? null;

export const nowText = (plans) => {
  const active = activePlan(plans);
  return active ? `Now: ${active.name}` : 'Reading…';
};

export const planByGuid = (plans, guid) => list(plans).find((p) => p.guid === guid) ?? null;

export function canSwitch(plans, chosen) {
  const plan = planByGuid(plans, chosen);
  return !!plan && !plan.active;
}

export const switchedText = (name) => `Power plan is now "${name}". Undo all changes switches back.`;
