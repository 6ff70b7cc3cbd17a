// The arcade's games in the order of the home grid, and the line each tile shows, computed from
// storage every time the home is drawn.

import { clockText, formatAmount, storedNumber, storedRecord, tenthsClockText, wholeCount } from './numbers.js';

export const k_games = Object.freeze([
  { id: 'snake', module: 'Snake', name: 'Snake', tagline: "Eat apples, grow long, don't crash." },
  { id: 'g2048', module: 'Game2048', name: '2048', tagline: 'Slide and merge tiles up to 2048.' },
  { id: 'tycoon', module: 'Tycoon', name: 'Stardust Tycoon', tagline: "An idle game that earns while you're away." },
  { id: 'bricks', module: 'Bricks', name: 'Bricks', tagline: 'Bounce the ball and clear the wall.' },
  { id: 'flight', module: 'Flight', name: 'Night Flight', tagline: 'One button. Flap between the towers.' },
  { id: 'meteors', module: 'Meteors', name: 'Meteors', tagline: 'Steer the ship and break the rocks.' },
  { id: 'blocks', module: 'Blocks', name: 'Blocks', tagline: 'Drop the pieces and clear whole rows.' },
  { id: 'pong', module: 'Pong', name: 'Pong', tagline: 'The original. First to seven.' },
  { id: 'invaders', module: 'Invaders', name: 'Invaders', tagline: 'Hold the line against the pixel fleet.' },
  { id: 'stack', module: 'Stack', name: 'Stack', tagline: 'One button. Build the tallest tower.' },
  { id: 'skyhop', module: 'SkyHop', name: 'Sky Hop', tagline: 'Bounce up through the night sky.' },
  { id: 'c4', module: 'Connect4', name: 'Connect Four', tagline: 'Four in a row beats the computer.' },
  { id: 'words', module: 'WordGuess', name: 'Word Guess', tagline: 'Find the five-letter word in six tries.' },
  { id: 'typerain', module: 'TypeRain', name: 'Type Rain', tagline: 'Type the falling words before they land.' },
  { id: 'mines', module: 'Mines', name: 'Mines', tagline: "Open every square that isn't hiding a mine." },
  { id: 'pairs', module: 'Pairs', name: 'Pairs', tagline: 'Turn over cards and find the matching pairs.' },
  { id: 'slide', module: 'Slide', name: 'Slide', tagline: 'Slide the numbered tiles back into order.' },
  { id: 'lights', module: 'Lights', name: 'Lights', tagline: 'Flip the squares until every light is off.' },
  { id: 'noughts', module: 'Noughts', name: 'Noughts & Crosses', tagline: 'Three in a row beats the computer.' },
  { id: 'run', module: 'Run', name: 'Night Run', tagline: 'Jump and duck across the city rooftops.' },
  { id: 'echo', module: 'Echo', name: 'Echo', tagline: 'Watch the lights, then play them back.' },
  { id: 'moles', module: 'Moles', name: 'Moles', tagline: 'Tap the critters, not the bombs. 30 seconds.' },
  { id: 'maze', module: 'Maze', name: 'Maze', tagline: 'A new maze every time. Find the flag, fast.' },
  { id: 'sudoku', module: 'Sudoku', name: 'Sudoku', tagline: 'Fill the grid so no number repeats.' },
]);

const k_key = 'vyre.arcade';
const k_bestKeys = { snake: 'snake', g2048: '2048', bricks: 'bricks', flight: 'flight', meteors: 'meteors', blocks: 'blocks', invaders: 'invaders', stack: 'stack', skyhop: 'skyhop', typerain: 'typerain', moles: 'moles' };
const k_counts = { c4: ['c4', 'win', 'wins'], noughts: ['noughts', 'win', 'wins'], words: ['words', 'won', 'solved'] };
const k_levelNames = { easy: 'Easy', medium: 'Medium', hard: 'Hard' };

const shown = (n) => (n > 0 ? n : 0);

// The first of `options` (stored choice first, duplicates skipped) with a result above 0.
function firstResult(read, prefix, options) {
  for (const option of [...new Set(options)]) {
    const n = storedNumber(read(`${prefix}.${option}`));
    if (n > 0) return { option, n };
  }
  return null;
}

// The line on a tile, or '' when there is none. `read` is the storage read.
export function tileLine(id, read) {
  const num = (suffix) => shown(storedNumber(read(suffix ? `${k_key}.${suffix}` : k_key)));
  if (Object.hasOwn(k_bestKeys, id)) {
    const n = num(k_bestKeys[id]);
    return n ? `Best ${n}` : '';
  }
  if (Object.hasOwn(k_counts, id)) {
    const [key, field, word] = k_counts[id];
    const n = wholeCount(storedRecord(read(`${k_key}.${key}`))?.[field]);
    return n ? `${n} ${word}` : '';
  }
  switch (id) {
    case 'tycoon': {
      const total = Number(storedRecord(read(`${k_key}.tycoon`))?.total);
      return total >= 1 ? `${formatAmount(total)} collected` : '';
    }
    case 'pong': {
      const n = num('pong.wins');
      return n ? `${n} wins` : '';
    }
    case 'run': {
      const n = num('run');
      return n ? `Best ${n} m` : '';
    }
    case 'echo': {
      const n = num('echo');
      return n ? `Best ${n} ${n === 1 ? 'round' : 'rounds'}` : '';
    }
    case 'lights': {
      const top = Number(storedRecord(read(`${k_key}.lights`))?.top);
      const n = Number.isFinite(top) ? Math.floor(top) - 1 : 0;
      return n > 0 ? `${n} solved` : '';
    }
    case 'mines': {
      const stored = read(`${k_key}.mines.size`);
      const size = Object.hasOwn(k_levelNames, stored) ? stored : 'easy';
      const hit = firstResult(read, `${k_key}.mines`, [size, 'hard', 'medium', 'easy']);
      return hit ? `${k_levelNames[hit.option]} ${clockText(hit.n)}` : '';
    }
    case 'pairs':
    case 'slide': {
      const sizes = id === 'pairs' ? ['4', '6'] : ['3', '4'];
      const stored = read(`${k_key}.${id}.size`) === sizes[1] ? sizes[1] : sizes[0];
      const hit = firstResult(read, `${k_key}.${id}`, [stored, ...sizes]);
      return hit ? `${hit.option}×${hit.option} in ${hit.n} moves` : '';
    }
    case 'maze': {
      const hit = firstResult(read, `${k_key}.maze`, ['l', 'm', 's']);
      return hit ? `${hit.option.toUpperCase()} in ${tenthsClockText(hit.n)}` : '';
    }
    case 'sudoku': {
      const hit = firstResult(read, `${k_key}.sudoku`, ['hard', 'medium', 'easy']);
      return hit ? `${k_levelNames[hit.option]} in ${clockText(hit.n)}` : '';
    }
    default:
      return '';
  }
}
