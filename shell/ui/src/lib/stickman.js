// The Stickman widget's rules: its options, what a figure does next, where it goes, which shared
// scene comes next and what the fighters do when a blow lands. Chance comes in as `random`.

export const k_fight_modes = Object.freeze(['fists', 'medieval', 'military']);

export function stickmanOptions(buddy) {
  const raw = Math.round(Number(buddy?.count));
  const count = Number.isFinite(raw) && raw >= 1 ? Math.min(3, raw) : 1;
  const mode = typeof buddy?.mode === 'string' && buddy.mode ? buddy.mode : 'chill';
  return { count, mode, fighting: k_fight_modes.includes(mode) };
}

export const k_activities = Object.freeze({
  basketball: { duration: 18, spot: 0.25, lines: ['Nothing but net!', 'Who moved the hoop?!', 'Practice makes perfect.', 'Next stop: the pros.', 'So close…'] },
  football: { duration: 14, spot: 0.5, lines: ['23… 24… 25!', 'Keepy-uppy record incoming.', "Don't drop it… don't drop it…", 'Easy. Totally easy.'] },
  jog: { duration: 12, spot: 0.5, lines: ['Cardio day!', 'Almost there…', 'Why did I start running?', 'Just one more lap.'] },
  study: { duration: 18, spot: 0.62, lines: ['Focus… focus…', "Exams can't scare me.", "Wait, what's 7 × 8?", 'Taking notes like a pro.', "I should've started this earlier."] },
  read: { duration: 16, spot: 0.2, lines: ['Just one more chapter.', 'Plot twist!', 'I knew the butler did it.', 'Books are better than the movie.'] },
  sleep: { duration: 15, spot: 0.72, lines: ['Zzz… five more minutes…', 'Dreaming of pixels…', 'Mmm… pizza…', 'Zzz…'] },
  tv: { duration: 17, spot: 0.25, lines: ['This show is so good.', 'Haha!', 'One more episode…', "Wait, who's that?", 'No spoilers!'] },
  guitar: { duration: 14, spot: 0.55, lines: ['♪ La la la ♪', 'Learning a new song.', 'Wonderwall, anyone?', "I'm basically a rock star."] },
  coffee: { duration: 11, spot: 0.7, lines: ['Coffee first.', 'Mmm, coffee.', 'Is it too late for another cup?', 'Fuel for the day.'] },
  yoga: { duration: 13, spot: 0.45, lines: ['Breathe in… breathe out…', 'Inner peace.', 'Om…', 'So calm right now.'] },
  gaming: { duration: 15, spot: 0.25, lines: ['One more game!', 'Noooo, I lost!', 'GG.', 'Just need to beat this level.'] },
  jacks: { duration: 10, spot: 0.5, lines: ['Feel the burn!', '10… 11… 12…', 'Exercise is good, right?'] },
  skip: { duration: 10, spot: 0.55, lines: ['Hop, hop, hop!', "Don't trip… don't trip…", 'Skipping like a champ.'] },
  wave: { duration: 7, spot: 0.5, lines: ['Hi {name}! 👋', 'Oh hey, {name}!', 'Hello there!', "Hey {name}, how's it going?"] },
});

export const k_general_lines = Object.freeze([
  'I wonder what {name} is doing…', 'Is it snack time yet?', '{name} looks busy today.',
  'What if clouds are just sky sheep?', 'I could really go for a pizza.', 'Nice wallpaper, {name}.',
  'Do fish get thirsty?', 'Where did I leave my hat?', 'I hope {name} is drinking water.',
  'Did I leave the oven on?', "{name}, don't forget to take a break!", 'What day is it again?',
  'If I walk far enough, do I reach the taskbar?', 'Being a stickman is pretty chill.',
  'Should I get a pet pixel?', 'Is the mouse cursor watching me?', "I think I'm getting taller.",
  "Life's better in vector graphics.", "What's {name} listening to?", 'Maybe I should learn to code.',
  'Do I have knees? I think I have knees.', 'This desktop is cosy.', 'Bet {name} could beat me at basketball.',
  'Hmm… what was I doing?', 'The weather in here is always perfect.', 'I wonder if other widgets talk.',
  'Note to self: buy more ink.', 'Today feels like a good day.', 'Should I start a band?',
  'Pretty sure the clock widget is judging me.', "{name}, you're doing great.",
]);

const pick = (list, random) => list[Math.min(list.length - 1, Math.floor(random() * list.length))];

// The next activity: now and then a wave (never two in a row), otherwise any other activity.
export function nextActivity(previous, random) {
  if (previous !== 'wave' && random() < 0.12) return 'wave';
  const choices = Object.keys(k_activities).filter((id) => id !== 'wave' && id !== previous);
  return pick(choices, random);
}

// Where a figure in `lane` goes for an activity on a stage `width` wide.
export function activityTarget(spot, lane, width, random) {
  const x = 56 + ((spot + lane * 0.34) % 1) * (width - 112) + (random() * 30 - 15);
  return Math.max(56, Math.min(Math.max(56, width - 56), x));
}

// Basketball: the throw of a 4.4-second cycle goes in when (seed + cycle x 37) mod 10 is above 2.
export const throwScores = (seed, cycle) => (seed + cycle * 37) % 10 > 2;

export function sayLine(line, name) {
  return line.replaceAll('{name}', name);
}

// What a figure thinks out loud: while walking a general line, else often one of its activity's.
export function thoughtLine(activity, walking, random) {
  const own = k_activities[activity]?.lines;
  if (!walking && own && random() < 0.6) return pick(own, random);
  return pick(k_general_lines, random);
}

export const thoughtDelay = (lane, random) => (9 + random() * 9) * (1 + lane * 0.6);

export const k_scenes = Object.freeze(['catch', 'tug', 'dance', 'campfire', 'chat']);

export const k_scene_lines = Object.freeze({
  catch: ['Catch!', 'Nice throw!', 'Over here!', 'Butterfingers!', 'Think fast!', 'Got it!'],
  tug: ['Pull!', 'Heave!', 'Hold it…', "We've got this!", "Don't let go!", 'Almost!'],
  dance: ["Let's dance!", 'Check out this move!', 'Woo!', 'Is this the robot?', 'Disco time!', '♪ ♫ ♪'],
  campfire: ['Perfect marshmallow!', "Mine's on fire!", 'Tell a scary story!', 'So cosy.', 'Golden brown…', 'Pass the marshmallows.'],
  chat: ['Did you see that?', 'No way!', 'Haha!', 'Best day ever.', 'Nice one!', 'Up top!', "What's for lunch?"],
});

// The next shared scene, never the one that ran last (kept across reloads by the caller).
export function nextScene(last, random) {
  return pick(k_scenes.filter((s) => s !== last), random);
}

// Where the figures stand in a shared scene on a stage `width` wide, kept inside the stage.
export function scenePlaces(kind, count, width) {
  const mid = width / 2;
  const two = count === 2;
  const offsets = {
    catch: (two ? [0.27, 0.73] : [0.18, 0.5, 0.82]).map((f) => f * width - mid),
    tug: two ? [-40, 40] : [-70, -30, 40],
    dance: two ? [-65, 65] : [-120, 0, 120],
    campfire: [-80, 80, -150],
    chat: two ? [-26, 26] : [-52, 0, 52],
  }[kind] ?? [];
  return offsets.slice(0, count).map((o) => Math.max(28, Math.min(width - 28, mid + o)));
}

export const sceneWait = (first, random) => (first ? 14 + random() * 8 : 30 + random() * 20);

/* ---------- Fighting ---------- */

export const k_moves = Object.freeze({
  fists: [
    { id: 'jab', duration: 0.34, impact: 0.5, range: 34, damage: 7, knock: 40, weight: 4, high: true, texts: ['POW!', 'BAP!', 'BIFF!'] },
    { id: 'cross', duration: 0.4, impact: 0.5, range: 34, damage: 10, knock: 55, weight: 3, high: true, texts: ['WHAM!', 'BAM!'] },
    { id: 'uppercut', duration: 0.5, impact: 0.55, range: 30, damage: 15, knock: 75, weight: 2, high: false, texts: ['KAPOW!', 'UPPERCUT!'] },
    { id: 'kick', duration: 0.55, impact: 0.5, range: 44, damage: 13, knock: 90, weight: 2, high: false, texts: ['THUD!', 'WHUMP!'] },
    { id: 'roundhouse', duration: 0.7, impact: 0.55, range: 46, damage: 19, knock: 120, weight: 1, high: true, texts: ['SMACK!', 'KA-POW!'] },
  ],
  medieval: [
    { id: 'slash', duration: 0.65, impact: 0.58, range: 54, damage: 17, knock: 70, weight: 3, high: true, texts: ['SHING!', 'SLASH!', 'SWISH!'] },
    { id: 'thrust', duration: 0.5, impact: 0.5, range: 60, damage: 13, knock: 60, weight: 3, high: false, texts: ['TING!', 'SHHK!'] },
    { id: 'bash', duration: 0.45, impact: 0.5, range: 32, damage: 8, knock: 110, weight: 1, high: false, texts: ['BONK!', 'THWACK!'] },
  ],
  military: [
    { id: 'shoot', duration: 0.32, impact: 0.25, range: Infinity, damage: 11, knock: 34, weight: 1, high: false, texts: ['PEW!', 'BANG!', 'RAT-TAT!'] },
  ],
});

export function chooseMove(mode, random) {
  const moves = k_moves[mode] ?? k_moves.fists;
  const total = moves.reduce((s, m) => s + m.weight, 0);
  let r = random() * total;
  for (const m of moves) {
    r -= m.weight;
    if (r < 0) return m;
  }
  return moves[moves.length - 1];
}

// Where the fighters (and the training dummy) stand when a fight is set up on a stage `width` wide.
export function fightSetup(count, mode, width) {
  const military = mode === 'military';
  if (count === 1) {
    return { xs: [military ? 70 : width * 0.34], dummy: military ? width - 46 : width * 0.62 };
  }
  return { xs: count === 2 ? [width * 0.3, width * 0.7] : [width * 0.18, width * 0.5, width * 0.82], dummy: null };
}

/* What a landing melee blow does to its victim: blocked (medieval, a guarding victim facing the
   attacker, 35 %), ducked (fists, a high move against a guarding victim, 16 %), or a hit that
   takes hit points and may knock the victim out. */
export function landBlow({ mode, move, attackerFacing, victim, random }) {
  const guarding = victim.state === 'guard' || victim.state === 'walk';
  if (mode === 'medieval' && guarding && victim.facing === -attackerFacing && random() < 0.35) {
    return { outcome: 'block', hp: victim.hp, speed: attackerFacing * 45, text: 'CLANG!' };
  }
  if (mode === 'fists' && guarding && move.high && random() < 0.16) {
    return { outcome: 'duck', hp: victim.hp, speed: victim.speed, text: 'MISS!' };
  }
  const hp = victim.hp - move.damage;
  const speed = attackerFacing * move.knock;
  const text = pick(move.texts, random);
  if (hp <= 0) return { outcome: 'ko', hp: 0, speed: speed + Math.sign(speed || 1) * 70, text };
  return { outcome: 'hit', hp, speed, text };
}

// The dummy's swing: a damped spring, its angle kept within ±0.9.
export function dummyStep(angle, speed, step) {
  const v = speed + (-26 * angle - 3.2 * speed) * step;
  const a = Math.max(-0.9, Math.min(0.9, angle + v * step));
  return { angle: a, speed: v };
}

export const k_taunts = Object.freeze({
  fists: ['Come on then!', "Is that all you've got?", 'Hi-yah!', 'Float like a butterfly…', 'My nan hits harder!', 'Keep your guard up!'],
  medieval: ['For honour!', 'Have at thee!', 'Yield, knave!', 'Mine shield holds!', 'Huzzah!', 'En garde!'],
  military: ['Cover me!', 'Target spotted!', 'Moving up!', 'Hold the line!', 'Contact!', 'Eyes up!'],
});
export const k_training = Object.freeze({
  fists: ['Feel the burn!', 'One-two, one-two!', 'This bag never hits back.', 'Training montage!'],
  medieval: ['Practice makes perfect.', 'Take that, Sir Dummy!', 'My form is flawless.', "One day I'll be a knight."],
  military: ['Bullseye!', 'Steady aim…', 'Reloading!', 'Range day!'],
});
export const k_winner_lines = Object.freeze(['Too easy!', 'Victory!', 'Best of three?', 'GG!', "Who's next?", 'Champion!']);
export const k_loser_lines = Object.freeze(['Ow…', 'Rematch!', 'Lucky shot…', 'I slipped!', 'Five more minutes…']);

export const pickLine = pick;

/* ---------- Shared scenes over time ---------- */

// Tug of war: the rope sways around the middle, and from 14 seconds on the seed's side pulls it
// over 4 seconds; past 85 % of the pull the other side loses its footing.
export const k_tug_reach = 46;
export const tugSide = (seed) => (seed % 2 === 0 ? -1 : 1);

export function tugPull(t, seed) {
  const side = tugSide(seed);
  const pull = t < 14 ? 0 : Math.min(1, (t - 14) / 4);
  const sway = 7 * Math.sin(t * 2.3) * (1 - pull);
  return { side, pull, offset: sway + side * pull * k_tug_reach, fall: Math.max(0, Math.min(1, (pull - 0.85) / 0.05)) };
}

// Which end of the rope a figure standing at `x` holds decides whether it wins.
export const tugWins = (x, middle, side) => Math.sign(x - middle) === side;

// Three dance styles, handed round the figures every 6 seconds so each gets to try them all.
export const k_dance_styles = Object.freeze(['disco', 'robot', 'bounce']);
export const danceStyle = (lane, t) => k_dance_styles[(lane + Math.floor(t / 6)) % 3];

// A marshmallow browns from raw to toasted over the 18 seconds of a campfire.
const k_raw = [250, 244, 230];
const k_toasted = [122, 72, 30];
export function marshmallowColour(t) {
  const u = Math.max(0, Math.min(1, t / 18));
  const hex = k_raw.map((c, i) => Math.round(c + (k_toasted[i] - c) * u).toString(16).padStart(2, '0'));
  return `#${hex.join('')}`;
}

// A shot leaves 18 pixels beyond the hand along the forearm.
export function muzzlePoint(elbow, hand, beyond = 18) {
  const dx = hand.x - elbow.x;
  const dy = hand.y - elbow.y;
  const len = Math.hypot(dx, dy) || 1;
  return { x: hand.x + (dx / len) * beyond, y: hand.y + (dy / len) * beyond };
}

// Chat: one pair talks at a time in 4-second turns (with three the pairs alternate), and from 68 %
// to 92 % of each turn the pair gives a high five.
export function chatTurn(t, count) {
  const turn = Math.floor(t / 4);
  const pair = count === 3 && turn % 2 === 1 ? [1, 2] : [0, 1];
  const u = (t - turn * 4) / 4;
  return { pair, highFive: u >= 0.68 && u <= 0.92 };
}
