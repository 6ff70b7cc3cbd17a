// The arcade's two searches against the same searches without their shortcut, in one run:
// the hard Connect Four move (depth 6) from fixed mid-game positions with alpha-beta pruning
// against the same negamax searching every line, and the hard Noughts & Crosses move from the
// empty board with remembered positions against a plain full minimax. Both sides must give the
// same value for every move; the two sides alternate.
import * as c4 from '../../shell/ui/src/views/settings/arcade/rules/connect4.js';
import * as noughts from '../../shell/ui/src/views/settings/arcade/rules/noughts.js';
import { compare } from './lib/alternate.mjs';

// How these figures have always been printed.
const printed = { bound: 'at most', width: 10, digits: 3 };

function position(moves) {
  const g = c4.newGame();
  moves.forEach((col, i) => c4.play(g, col, (i % 2) + 1));
  return g;
}

// Mid-game positions with the computer (2) to move.
const positions = [
  [3, 3, 2, 4, 2, 2, 4],
  [3, 2, 3, 3, 4, 1, 5],
  [0, 3, 6, 3, 2, 4, 4],
  [3, 3, 3, 2, 4, 4, 1, 5, 2],
].map(position);

for (const g of positions) {
  const pruned = c4.columnScores(g, 2, c4.k_depth.hard, true);
  const full = c4.columnScores(g, 2, c4.k_depth.hard, false);
  if (JSON.stringify(pruned) !== JSON.stringify(full)) {
    console.error(`Connect Four values differ: ${pruned} vs ${full}`);
    process.exit(1);
  }
}
let at = 0;
compare(
  'Connect Four hard move (depth 6) from 4 mid-game positions: alpha-beta vs. the same negamax without pruning',
  () => c4.columnScores(positions[at % positions.length], 2, c4.k_depth.hard, true),
  () => c4.columnScores(positions[at++ % positions.length], 2, c4.k_depth.hard, false),
  { rounds: 24, warm: 2, target: 0.2, ...printed },
);

const empty = new Array(9).fill('');
if (JSON.stringify(noughts.moveScores(empty, 'o', true)) !== JSON.stringify(noughts.moveScores(empty, 'o', false))) {
  console.error('Noughts scores differ');
  process.exit(1);
}
compare(
  'Noughts & Crosses hard move from the empty board: remembered positions vs. a plain full minimax',
  () => noughts.moveScores(empty, 'o', true),
  () => noughts.moveScores(empty, 'o', false),
  { rounds: 40, warm: 4, target: 0.1, ...printed },
);
