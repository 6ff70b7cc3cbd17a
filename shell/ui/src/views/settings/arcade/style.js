// The arcade's style sheet. The arcade is a section of the settings page, not a view of its own,
// so its rules come with its module and are added to the page once, on first use.

const k_css = `
.arcade-home-head { display: flex; align-items: center; justify-content: space-between; gap: 12px; margin-bottom: 14px; }
.arcade-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(215px, 1fr)); gap: 14px; }
.arcade-tile { display: flex; flex-direction: column; gap: 4px; text-align: left; padding: 8px 8px 12px; border-radius: calc(var(--radius, 10px) + 2px);
  border: 1px solid var(--border); background: var(--surface); color: var(--fg); cursor: pointer; font: inherit;
  animation: arcade-rise var(--dur, 260ms) var(--ease, ease-out) both; animation-delay: calc(var(--i, 0) * 45ms); }
.arcade-tile:hover, .arcade-tile:focus-visible { border-color: var(--accent); }
.arcade-pic { position: relative; aspect-ratio: 16 / 9; border-radius: var(--radius, 8px); overflow: hidden; background: var(--bg); margin-bottom: 6px; }
.arcade-pic svg.pic { width: 100%; height: 100%; display: block; }
.arcade-play { position: absolute; inset: 0; display: grid; place-items: center; opacity: 0; transition: opacity 150ms; color: var(--on-accent, #fff); }
.arcade-play span { display: grid; place-items: center; width: 40px; height: 40px; border-radius: 50%; background: var(--accent); }
.arcade-tile:hover .arcade-play, .arcade-tile:focus-visible .arcade-play { opacity: 1; }
.arcade-tile-name { font-weight: 600; padding: 0 4px; }
.arcade-tile-tag { color: var(--muted); font-size: 12.5px; padding: 0 4px; }
.arcade-badge { align-self: flex-start; margin: 4px 4px 0; padding: 2px 8px; border-radius: 999px; font-size: 11.5px; font-weight: 600;
  color: var(--accent); background: rgba(var(--accent-rgb, 23, 147, 209), 0.14); }
@keyframes arcade-rise { from { opacity: 0; transform: translateY(10px); } to { opacity: 1; transform: none; } }
[data-reduce-motion] .arcade-tile { animation: none; }
.arcade-game { display: flex; flex-direction: column; gap: 12px; }
.arcade-game-head { display: flex; align-items: center; flex-wrap: wrap; gap: 10px 14px; }
.arcade-back { display: inline-flex; align-items: center; gap: 4px; }
.arcade-title { margin: 0; font-size: 18px; }
.arcade-stats { display: flex; gap: 14px; margin-left: auto; }
.arcade-actions { display: flex; gap: 6px; flex-wrap: wrap; }
.arcade-stat { display: flex; flex-direction: column; align-items: center; min-width: 46px; }
.arcade-stat-label { font-size: 11px; color: var(--muted); text-transform: uppercase; letter-spacing: .04em; }
.arcade-stat-value { font-size: 16px; font-variant-numeric: tabular-nums; }
.arcade-stat-value.accent { color: var(--accent); }
.arcade-stage { position: relative; display: flex; flex-direction: column; align-items: center; gap: 10px; }
.arcade-board { position: relative; border-radius: var(--radius, 10px); overflow: hidden; touch-action: none; user-select: none; }
.arcade-board canvas { position: absolute; inset: 0; width: 100%; height: 100%; display: block; }
.arcade-overlay { position: absolute; inset: 0; display: grid; place-items: center; background: rgba(0, 0, 0, 0.35); z-index: 2; }
.arcade-overlay-card { min-width: 220px; max-width: 86%; padding: 18px 22px; border-radius: 14px; text-align: center;
  background: var(--surface); color: var(--fg); border: 1px solid var(--border); box-shadow: 0 12px 40px rgba(0,0,0,.4); }
.arcade-overlay-card h3 { margin: 0 0 6px; font-size: 20px; font-weight: 700; }
.arcade-overlay-card p { margin: 0 0 12px; color: var(--muted); }
.arcade-overlay-buttons { display: flex; gap: 8px; justify-content: center; flex-wrap: wrap; }
.arcade-board-note { position: absolute; top: 22%; left: 0; right: 0; text-align: center; font-weight: 800; font-size: 20px; color: #ffd166; pointer-events: none; }
.wg-grid { display: flex; flex-direction: column; gap: 6px; padding: 4px; }
.wg-row { display: flex; gap: 6px; }
.wg-row.shake { animation: wg-shake 350ms; }
@keyframes wg-shake { 25% { transform: translateX(-6px); } 75% { transform: translateX(6px); } }
.wg-tile { display: grid; place-items: center; width: 52px; height: 52px; border: 2px solid var(--border); border-radius: 6px; font-size: 24px; font-weight: 700; color: var(--fg); }
.wg-tile.filled { border-color: var(--muted); }
.wg-tile.turned { border-color: transparent; color: #fff; animation: wg-turn 300ms both; }
.wg-tile.green, .wg-key.green { background: #6aaa64; color: #fff; }
.wg-tile.yellow, .wg-key.yellow { background: #c9b458; color: #fff; }
.wg-tile.grey, .wg-key.grey { background: #59606b; color: #fff; }
@keyframes wg-turn { from { transform: rotateX(90deg); } to { transform: none; } }
.wg-keys { display: flex; flex-direction: column; gap: 6px; align-items: center; }
.wg-keyrow { display: flex; gap: 5px; }
.wg-key { min-width: 34px; height: 44px; border: 0; border-radius: 6px; background: var(--surface); color: var(--fg); font: inherit; font-weight: 600; cursor: pointer; }
.wg-key.wide { min-width: 58px; }
.mines-board { position: relative; display: grid; gap: 2px; width: min(100%, 480px, calc(100vh - 290px)); }
.mines-cell { aspect-ratio: 1; min-width: 0; padding: 0; border: 0; border-radius: 4px; background: var(--surface); color: var(--fg); font: inherit; font-weight: 700; cursor: pointer; box-shadow: inset 0 -2px 0 rgba(0,0,0,.25); }
.mines-cell.open { background: rgba(var(--fg-rgb, 230, 232, 238), 0.06); box-shadow: none; cursor: default; }
.mines-cell.mine { color: #ff6b6b; } .mines-cell.boom { background: #ff6b6b; color: #fff; } .mines-cell.wrong { text-decoration: line-through; color: #ff6b6b; }
.mines-cell.cursor { outline: 2px solid var(--accent); }
.mines-cell.n1 { color: #4d96ff; } .mines-cell.n2 { color: #6bcb77; } .mines-cell.n3 { color: #ff6b6b; } .mines-cell.n4 { color: #9b8cff; } .mines-cell.n5 { color: #ff9f43; } .mines-cell.n6 { color: #4dd0c8; }
.pairs-board { position: relative; display: grid; gap: 8px; width: min(100%, 460px); }
.pairs-card { aspect-ratio: 1; display: grid; place-items: center; border: 0; border-radius: 10px; padding: 0; cursor: pointer; background: linear-gradient(135deg, var(--accent), rgba(var(--accent-rgb, 23, 147, 209), .55)); transition: transform 200ms; }
.pairs-card.up { background: var(--surface); transform: rotateY(180deg) scaleX(-1); }
.pairs-card.found { opacity: .75; }
.pairs-card.cursor { outline: 2px solid var(--fg); outline-offset: 2px; }
.slide-board { position: relative; display: grid; gap: 6px; width: min(100%, 380px); aspect-ratio: 1; }
.slide-tile { border: 0; border-radius: 10px; background: var(--surface); color: var(--fg); font: inherit; font-size: 26px; font-weight: 700; cursor: pointer; box-shadow: inset 0 -3px 0 rgba(0,0,0,.25); }
.slide-tile.home { color: var(--accent); }
.lights-board { display: grid; grid-template-columns: repeat(5, 1fr); gap: 8px; width: min(100%, 360px); }
.lights-cell { aspect-ratio: 1; border: 0; border-radius: 10px; background: var(--surface); cursor: pointer; transition: background 150ms, box-shadow 150ms; }
.lights-cell.on { background: #ffd166; box-shadow: 0 0 18px rgba(255, 209, 102, .55); }
.lights-cell.cursor { outline: 2px solid var(--accent); outline-offset: 2px; }
.echo-board { position: relative; display: grid; grid-template-columns: 1fr 1fr; gap: 14px; width: min(100%, 360px); aspect-ratio: 1; }
.echo-pad { border: 0; border-radius: 22px; background: var(--pad); opacity: .35; cursor: pointer; transition: opacity 80ms, box-shadow 80ms; }
.echo-pad.lit { opacity: 1; box-shadow: 0 0 30px var(--pad); }
.echo-pad.right { opacity: 1; outline: 3px solid #fff; } .echo-pad.wrong { opacity: .9; outline: 3px dashed #ff6b6b; }
.moles-board { position: relative; display: grid; grid-template-columns: repeat(3, 1fr); gap: 12px; width: min(100%, 420px); aspect-ratio: 1; }
.moles-board.shake { animation: wg-shake 350ms; }
.moles-burrow { position: relative; overflow: hidden; border: 0; border-radius: 50%; background: radial-gradient(circle at 50% 70%, #2a1d12, #4a3422 70%); cursor: pointer; }
.moles-critter { position: absolute; left: 0; right: 0; bottom: 18%; font-size: 44px; transition: transform 220ms; }
.moles-critter.sinking, .moles-critter.whacked { transform: translateY(110%); }
.moles-note { position: absolute; top: 8px; left: 0; right: 0; font-weight: 800; color: #ffd166; animation: arcade-gain 700ms ease-out forwards; }
.sudoku-board { position: relative; display: grid; grid-template-columns: repeat(9, 1fr); width: min(100%, 450px); aspect-ratio: 1; border: 2px solid var(--muted); border-radius: 6px; overflow: hidden; }
.sudoku-cell { min-width: 0; padding: 0; border: 0; border-right: 1px solid var(--border); border-bottom: 1px solid var(--border); background: var(--surface); color: var(--accent); font: inherit; font-size: 20px; font-weight: 600; cursor: pointer; }
.sudoku-cell.given { color: var(--fg); font-weight: 700; }
.sudoku-cell.edge-r { border-right: 2px solid var(--muted); } .sudoku-cell.edge-b { border-bottom: 2px solid var(--muted); }
.sudoku-cell.peer { background: rgba(var(--accent-rgb, 23, 147, 209), .08); }
.sudoku-cell.same { background: rgba(var(--accent-rgb, 23, 147, 209), .22); }
.sudoku-cell.picked { background: rgba(var(--accent-rgb, 23, 147, 209), .35); }
.sudoku-cell.wrong { color: #ff6b6b; } .sudoku-cell.clashing { color: #ff9f43; }
.sudoku-notes { display: grid; grid-template-columns: repeat(3, 1fr); font-size: 9px; font-weight: 500; color: var(--muted); width: 100%; height: 100%; align-items: center; }
.sudoku-notes .same { color: var(--accent); font-weight: 700; }
.sudoku-pad { display: flex; gap: 6px; flex-wrap: wrap; justify-content: center; }
.sudoku-pad .chip { display: flex; flex-direction: column; align-items: center; min-width: 38px; font-weight: 700; }
.sudoku-pad .chip small { font-size: 10px; color: var(--muted); font-weight: 500; }
.sudoku-pad .chip.done { opacity: .4; }
.arcade-hint { margin: 0; text-align: center; color: var(--muted); font-size: 12.5px; line-height: 2; }
.arcade-key { display: inline-block; min-width: 1.6em; padding: 0 5px; margin: 0 2px; line-height: 1.5; text-align: center; font: 600 11px var(--mono, monospace);
  border: 1px solid var(--border); border-bottom-width: 2px; border-radius: 5px; background: var(--surface); color: var(--fg); }
.arcade-status { min-height: 1.4em; margin: 0; font-weight: 600; text-align: center; }
.arcade-cells { display: grid; gap: 8px; width: 100%; height: 100%; padding: 8px; box-sizing: border-box; }
.arcade-cell { display: grid; place-items: center; min-width: 0; min-height: 0; border-radius: 8px; border: 0; font-family: inherit; font-weight: 700; font-size: 22px; color: var(--fg); background: var(--surface); cursor: pointer; padding: 0; }
.arcade-cell.cursor { outline: 2px solid var(--accent); outline-offset: 1px; }
.arcade-cell.win { background: rgba(var(--accent-rgb, 23, 147, 209), 0.35); }
.g2048 { background: #bbada0; }
.g2048 .arcade-cell { cursor: default; background: rgba(238, 228, 218, 0.35); color: #776e65; font-size: 30px; }
.g2048 .v1 { background: #eee4da; } .g2048 .v2 { background: #ede0c8; }
.g2048 .v3 { background: #f2b179; color: #f9f6f2; } .g2048 .v4 { background: #f59563; color: #f9f6f2; }
.g2048 .v5 { background: #f67c5f; color: #f9f6f2; } .g2048 .v6 { background: #f65e3b; color: #f9f6f2; }
.g2048 .v7, .g2048 .v8, .g2048 .v9, .g2048 .v10, .g2048 .v11 { background: #edc850; color: #f9f6f2; }
.g2048 .v12 { background: #3c3a32; color: #f9f6f2; }
.g2048 .d3 { font-size: 26px; } .g2048 .d4 { font-size: 21px; } .g2048 .d5, .g2048 .d6 { font-size: 16px; }
.arcade-gain { position: absolute; top: -4px; left: 100%; margin-left: 4px; color: var(--accent); font-weight: 700; animation: arcade-gain 600ms ease-out forwards; }
@keyframes arcade-gain { from { opacity: 1; transform: none; } to { opacity: 0; transform: translateY(-18px); } }
.c4 { background: #1c3d7a; }
.c4-col { display: flex; flex-direction: column; justify-content: space-evenly; gap: 4px; padding: 4px; border-radius: 8px; border: 0; background: transparent; cursor: pointer; }
.c4-col.marked { background: rgba(255,255,255,0.12); }
.c4-disc { display: block; width: 100%; aspect-ratio: 1; border-radius: 50%; background: var(--bg); }
.c4-disc.p1 { background: #ff6b6b; } .c4-disc.p2 { background: #ffd166; }
.c4-disc.win { box-shadow: 0 0 0 3px #fff inset; }
.tycoon { display: grid; grid-template-columns: minmax(260px, 1fr) minmax(300px, 1.3fr); gap: 14px; width: 100%; }
.tycoon-sky { position: relative; min-height: 380px; border-radius: 14px; overflow: hidden; background: radial-gradient(circle at 50% 40%, #1d2450, #090b18); color: #fff; text-align: center; padding: 16px; }
.tycoon-dust { font-size: 30px; font-weight: 700; }
.tycoon-moon { display: block; margin: 24px auto 10px; width: 150px; height: 150px; border-radius: 50%; border: 0; cursor: pointer;
  background: radial-gradient(circle at 35% 35%, #fffbe8, #d9d2b4 60%, #a39c80); box-shadow: 0 0 40px rgba(255, 245, 200, .35); }
.tycoon-moon:active { transform: scale(.96); }
.tycoon-note { position: absolute; pointer-events: none; font-weight: 700; animation: arcade-gain 900ms ease-out forwards; }
.tycoon-note.big { font-size: 20px; color: #ffd166; animation-duration: 1400ms; }
.tycoon-comet { position: absolute; left: 0; border: 0; background: transparent; font-size: 22px; cursor: pointer; animation: tycoon-comet 7s linear forwards; }
@keyframes tycoon-comet { from { transform: translateX(-40px); } to { transform: translateX(110vw); } }
.tycoon-panel { display: flex; flex-direction: column; gap: 8px; min-width: 0; }
.tycoon-tabs { display: flex; gap: 6px; flex-wrap: wrap; }
.tycoon-tabs .dot::after { content: ''; display: inline-block; width: 6px; height: 6px; border-radius: 50%; background: var(--accent); margin-left: 5px; vertical-align: middle; }
.tycoon-list { display: flex; flex-direction: column; gap: 6px; max-height: 420px; overflow: auto; }
.tycoon-row { display: flex; align-items: center; gap: 10px; padding: 8px 10px; border-radius: 10px; border: 1px solid var(--border); background: var(--surface); color: var(--fg); text-align: left; font: inherit; }
.tycoon-row[disabled] { opacity: .55; }
.tycoon-row .grow { flex: 1; min-width: 0; }
.tycoon-row small { display: block; color: var(--muted); }
.tycoon-bar { height: 6px; border-radius: 3px; background: var(--border); overflow: hidden; }
.tycoon-bar > span { display: block; height: 100%; background: var(--accent); }
.tycoon-away { position: absolute; inset: auto 12px 12px; padding: 12px; border-radius: 12px; background: rgba(0,0,0,.6); }
.tycoon-flash { position: absolute; inset: 0; display: grid; place-items: center; font-size: 34px; font-weight: 800; pointer-events: none; animation: arcade-gain 1.3s ease-out forwards; }
`;

export function ensureArcadeStyle() {
  const doc = globalThis.document;
  if (!doc || doc.getElementById('vyre-arcade-style')) return;
  const sheet = doc.createElement('style');
  sheet.id = 'vyre-arcade-style';
  sheet.textContent = k_css;
  doc.head?.appendChild(sheet);
}
