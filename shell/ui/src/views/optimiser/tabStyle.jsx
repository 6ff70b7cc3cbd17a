// The look the optimiser's Display and Game profiles tabs carry with them, scoped to the tabs so
// they read the same in whichever frame loads them.
const k_css = `
.opt-tab { font-size: 13px; }
.opt-tab .section { margin-bottom: 22px; }
.opt-tab .section-head h2 { margin: 0 0 4px; font-size: 16px; }
.opt-tab .section-head p { margin: 0 0 10px; font-size: 12.5px; line-height: 1.45; }
.opt-tab select { padding: 5px 8px; border-radius: var(--radius); border: 1px solid var(--border);
  background: rgba(var(--ink-rgb), .06); color: var(--fg); font: inherit; font-size: 12.5px; }
.opt-tab .chips { display: flex; flex-wrap: wrap; gap: 6px; }
.opt-tab .chip { padding: 3px 10px; border-radius: 999px; border: 1px solid var(--border); background: none;
  color: var(--muted); font: inherit; font-size: 12px; cursor: pointer; }
.opt-tab .chip.on { color: var(--fg); border-color: var(--accent); background: rgba(var(--accent-rgb), .16); }
.opt-tab .row { display: flex; align-items: center; justify-content: space-between; gap: 12px; padding: 7px 0; }
.opt-tab .row-label { display: flex; flex-direction: column; gap: 2px; }
.opt-tab .row-label small { font-size: 11.5px; }
.opt-tab .notice { margin: 8px 0; }
`;

export function TabStyle() {
  return <style>{k_css}</style>;
}
