// The Stickman widget's rules: its options, what a figure does next, where it goes, which shared
// scene comes next and what the fighters do when a blow lands, and the step of a living scene and of
// a fight over time. Chance comes in as `random`.

import { activityPose, blend, dancePose, ease, fighterPose, fullPose, joints, k_rest } from './stickmanPoses.js';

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


/* ---------- The living scene ---------- */

export function newLiving(count, width, random) {
  return {
    figures: Array.from({ length: count }, (_, lane) => {
      const activity = nextActivity(null, random);
      return {
        lane,
        x: 56 + ((lane + 1) / (count + 1)) * Math.max(0, width - 112),
        facing: 1,
        activity,
        walking: true,
        target: activityTarget(k_activities[activity].spot, lane, width, random),
        t: 0,
        pose: { ...k_rest },
        from: { ...k_rest },
        blendT: 1,
        blendDur: 0.4,
        thoughtIn: thoughtDelay(lane, random),
        say: null,
        blinkIn: 2.4 + random() * 3,
        blink: false,
        mood: 'happy',
      };
    }),
    scene: null,
    sceneIn: sceneWait(true, random),
    clock: 0,
    seed: Math.floor(random() * 10),
  };
}

function startActivity(fig, width, random) {
  fig.activity = nextActivity(fig.activity, random);
  fig.target = activityTarget(k_activities[fig.activity].spot, fig.lane, width, random);
  fig.walking = Math.abs(fig.target - fig.x) > 6;
  fig.t = 0;
  fig.from = { ...fig.pose };
  fig.blendT = 0;
  fig.blendDur = 0.4;
}

export function stepLiving(state, dt, width, name, random, store) {
  state.clock += dt;
  const { figures } = state;
  if (figures.length > 1) {
    if (state.scene) {
      state.scene.t += dt;
      if (state.scene.t >= state.scene.nextLine) {
        const sp = figures[state.scene.speaker % figures.length];
        sp.say = { text: pickLine(k_scene_lines[state.scene.kind], random), left: 2.6 };
        state.scene.speaker += 1;
        state.scene.nextLine = state.scene.t + 3 + random() * 2;
      }
      if (state.scene.t >= 18) {
        state.scene = null;
        state.sceneIn = sceneWait(false, random);
        for (const f of figures) startActivity(f, width, random);
      }
    } else {
      state.sceneIn -= dt;
      if (state.sceneIn <= 0) {
        const kind = nextScene(store.get(), random);
        store.set(kind);
        state.scene = { kind, t: 0, nextLine: 1.2, speaker: 0 };
        const places = scenePlaces(kind, figures.length, width);
        figures.forEach((f, i) => {
          f.x = places[i];
          f.baseX = places[i];
          f.facing = f.x < width / 2 ? 1 : -1;
          f.walking = false;
          f.from = { ...f.pose };
          f.blendT = 0;
          f.blendDur = 0.5;
          f.say = null;
        });
      }
    }
  }
  for (const f of figures) {
    f.t += dt;
    f.blendT += dt;
    f.blinkIn -= dt;
    if (f.blinkIn <= 0) {
      f.blink = true;
      if (f.blinkIn <= -0.14) {
        f.blink = false;
        f.blinkIn = 2.4 + random() * 3;
      }
    }
    if (f.say) {
      f.say.left -= dt;
      if (f.say.left <= 0) f.say = null;
    }
    let target;
    if (state.scene) {
      const s = state.scene;
      const u = s.t;
      if (s.kind === 'dance') target = dancePose(danceStyle(f.lane, u), u + f.lane * 0.3);
      else if (s.kind === 'tug') {
        // The whole line moves with the rope; the winners cheer once it is theirs, the others fall.
        const tug = tugPull(u, state.seed);
        f.x = f.baseX + tug.offset;
        const wins = tugWins(f.baseX, width / 2, tug.side);
        const pulling = { torso: -18 - 8 * tug.pull, lA: 75, rA: 70, lF: -15, rF: -10, lT: 22, lS: -6, rT: -14, rS: 4 };
        if (wins && tug.fall > 0) target = { lA: 165, lF: 10, rA: -165, rF: -10, lift: 3 * Math.abs(Math.sin(u * 8)) };
        else if (!wins && tug.fall > 0) target = { ...pulling, lie: tug.fall, lA: 150, rA: 150 };
        else target = pulling;
        target.mood = wins ? 'excited' : tug.fall > 0 ? 'surprised' : 'effort';
      }
      else if (s.kind === 'campfire') {
        target = { lT: 90, lS: -90, rT: 90, rS: -90, lift: -12, torso: 8, lA: 40, lF: -50, rA: 72 + 4 * Math.sin(u * 1.3 + f.lane), rF: -14, mood: 'calm' };
        if (u > 13) target.mood = 'happy';
      }
      else if (s.kind === 'catch') target = (u + f.lane * 0.75) % 1.5 < 0.4 ? { lA: 120, rA: -120 } : { lA: 40, lF: -60, rA: -40, rF: 60 };
      else {
        // The talking pair face each other; a figure sitting out the turn looks on from its side.
        const chat = chatTurn(u, figures.length);
        const partner = chat.pair.includes(f.lane) ? figures[chat.pair.find((i) => i !== f.lane)] : null;
        f.facing = Math.sign((partner ? partner.x : width / 2) - f.x) || f.facing;
        if (partner && chat.highFive) target = { rA: 125, rF: -5, torso: 8 };
        else if (partner) target = { lA: 20, lF: 40, rA: 30, rF: 60 * Math.max(0, Math.sin(u * 3 + f.lane)) };
        else target = { lA: 15, lF: 90, rA: 15, rF: 90, head: 6 };
      }
      f.mood = target.mood ?? 'excited';
      delete target.mood;
    } else {
      f.thoughtIn -= dt;
      if (f.thoughtIn <= 0 && !f.say) {
        f.say = { text: sayLine(thoughtLine(f.activity, f.walking, random), name), left: 5.2 };
        f.thoughtIn = thoughtDelay(f.lane, random);
      }
      if (f.walking) {
        const dir = Math.sign(f.target - f.x);
        f.facing = dir || f.facing;
        f.x += dir * Math.min(Math.abs(f.target - f.x), 42 * dt);
        target = activityPose('walk', f.t);
        f.mood = 'happy';
        if (Math.abs(f.target - f.x) < 0.5) {
          f.walking = false;
          f.facing = f.x < width / 2 ? 1 : -1;
          f.t = 0;
          f.from = { ...f.pose };
          f.blendT = 0;
        }
      } else {
        target = activityPose(f.activity, f.t);
        f.mood = f.activity === 'sleep' ? 'sleepy' : f.activity === 'yoga' ? 'calm' : f.activity === 'study' ? 'focused' : 'happy';
        if (f.activity === 'basketball') {
          const cycle = Math.floor(f.t / 4.4);
          const phase = f.t - cycle * 4.4;
          if (phase > 1.6) f.mood = throwScores(state.seed, cycle) ? 'excited' : 'sad';
        }
        if (f.t >= k_activities[f.activity].duration) startActivity(f, width, random);
      }
    }
    // Solo figures breathe with torso and hips, figures in a shared scene a little less.
    const shared = Boolean(state.scene);
    const breathe = Math.sin((state.clock * 2 * Math.PI) / (shared ? 3.4 : 3.6));
    const goal = fullPose({ ...target, torso: (target.torso ?? 0) + (shared ? 0.6 : 0.8) * breathe, lift: (target.lift ?? 0) + (shared ? 0 : 0.35) * breathe });
    f.pose = f.blendT < f.blendDur ? blend(f.from, goal, ease(f.blendT / f.blendDur)) : goal;
  }
}

/* ---------- The fighting scene ---------- */

export function newFight(count, mode, width) {
  const { xs, dummy } = fightSetup(count, mode, width);
  return {
    mode,
    fighters: xs.map((x, i) => ({
      i,
      x,
      facing: x < width / 2 ? 1 : -1,
      hp: 100,
      ko: 0,
      ammo: 6,
      state: 'guard',
      stateT: 0,
      speed: 0,
      cool: 0.8 + 0.3 * i,
      remarkIn: 2 + 3 * i,
      move: null,
      landed: false,
      say: null,
      pose: { ...k_rest },
    })),
    dummy: dummy === null ? null : { x: dummy, angle: 0, speed: 0, holes: [] },
    shots: [],
    effects: [],
    clock: 0,
  };
}

function setState(f, state) {
  f.from = { ...f.pose };
  f.state = state;
  f.stateT = 0;
}

export function fightStep(fight, dtRaw, width, random) {
  const dt = Math.min(0.05, dtRaw);
  fight.clock += dt;
  const { fighters, dummy, mode } = fight;
  const effect = (text, x, y, life = 0.7) => fight.effects.push({ text, x, y, age: 0, life });
  const say = (f, text) => {
    f.say = { text, left: 2.6 };
  };
  const standing = (f) => f.state !== 'down' && f.state !== 'up';
  for (const f of fighters) {
    f.x += f.speed * dt;
    f.speed *= Math.exp(-7 * dt);
    if (f.x < 28 || f.x > width - 28) {
      f.x = Math.max(28, Math.min(width - 28, f.x));
      f.speed = 0;
    }
    f.stateT += dt;
    f.cool -= dt;
    f.remarkIn -= dt;
    if (f.say) {
      f.say.left -= dt;
      if (f.say.left <= 0) f.say = null;
    }
    if (f.pendingSay && (f.pendingSay.at -= dt) <= 0) {
      say(f, f.pendingSay.text);
      f.pendingSay = null;
    }
    if (f.pendingWin && (f.pendingWin.at -= dt) <= 0) {
      setState(f, 'win');
      say(f, pickLine(k_winner_lines, random));
      f.pendingWin = null;
    }
    const after = { down: [2.6, 'up'], up: [0.7, 'guard'], hit: [0.38, 'guard'], win: [1.6, 'guard'], block: [0.45, 'guard'], duck: [0.45, 'guard'], reload: [1.3, 'guard'] };
    if (after[f.state] && f.stateT >= after[f.state][0]) {
      if (f.state === 'up') {
        f.hp = 100;
        f.cool = 0.6;
      }
      if (f.state === 'reload') f.ammo = 6;
      setState(f, after[f.state][1]);
    }
    if (f.state === 'attack') {
      const m = f.move;
      if (!f.landed && f.stateT >= m.duration * m.impact) {
        f.landed = true;
        land(fight, f, width, random, effect, say);
      }
      if (f.stateT >= m.duration) {
        setState(f, 'guard');
        f.move = null;
        f.cool = mode === 'military' ? 0.4 + random() * 0.45 : 0.25 + random() * 0.5;
      }
    }
    if (f.state === 'guard' || f.state === 'walk') {
      const others = fighters.filter((o) => o !== f && standing(o));
      const target = dummy ? { x: dummy.x } : others.sort((a, b) => Math.abs(a.x - f.x) - Math.abs(b.x - f.x))[0];
      if (target) {
        const gap = target.x - f.x;
        if (Math.abs(gap) > 4) f.facing = Math.sign(gap);
        const dist = Math.abs(gap);
        if (mode === 'military') {
          const [near, far] = dummy ? [180, 300] : [130, 270];
          if (dist < near) {
            f.x -= f.facing * 58 * dt;
            f.state = 'walk';
          } else if (dist > far) {
            f.x += f.facing * 62 * dt;
            f.state = 'walk';
          } else f.state = 'guard';
          if (f.cool <= 0) {
            if (f.ammo <= 0) {
              setState(f, 'reload');
              if (random() < 0.6) say(f, 'Reloading!');
            } else {
              f.ammo -= 1;
              f.move = chooseMove(mode, random);
              f.aim = random() * 18 - 4;
              f.landed = false;
              setState(f, 'attack');
            }
          }
        } else {
          f.nextMove = f.nextMove ?? chooseMove(mode, random);
          const speed = mode === 'fists' ? 88 : 72;
          if (dist > f.nextMove.range - 4) {
            f.x += f.facing * speed * dt;
            f.state = 'walk';
          } else if (dist < 14) {
            f.x -= f.facing * 60 * dt;
            f.state = 'walk';
          } else {
            f.state = 'guard';
            if (f.cool <= 0) {
              f.move = f.nextMove;
              f.nextMove = null;
              f.landed = false;
              setState(f, 'attack');
            }
          }
        }
      } else f.state = 'guard';
      if (f.remarkIn <= 0 && !f.say) {
        say(f, pickLine(dummy ? k_training[mode] : k_taunts[mode], random));
        f.remarkIn = 7 + random() * 6;
      }
    }
  }
  // Shots fly, hit the dummy or a fighter, or leave the stage.
  for (const s of fight.shots) {
    s.x += s.dir * 620 * dt;
    s.flash -= dt;
    if (dummy && Math.abs(s.x - dummy.x) <= 8) {
      s.gone = true;
      dummy.holes = [...dummy.holes, { dy: s.y }].slice(-8);
      dummy.speed += 0.8 * s.dir;
      effect(Math.abs(s.y - (fight.ground - 58)) <= 5 ? 'BULLSEYE!' : '✦', dummy.x, s.y);
      continue;
    }
    for (const f of fighters) {
      if (f === s.from || !standing(f)) continue;
      const ahead = (f.x - s.x) * s.dir;
      if (!s.dodges.has(f) && ahead >= 0 && ahead <= 110 && (f.state === 'guard' || f.state === 'walk')) {
        s.dodges.set(f, random() < 0.22);
        if (s.dodges.get(f)) setState(f, 'duck');
      }
      if (Math.abs(f.x - s.x) <= 7 && f.state !== 'duck') {
        s.gone = true;
        strike(fight, s.from, f, s.move, random, effect, say);
        break;
      }
    }
    if (s.x < -40 || s.x > width + 40) s.gone = true;
  }
  fight.shots = fight.shots.filter((s) => !s.gone);
  // Fighters too close are pushed apart.
  for (let a = 0; a < fighters.length; a += 1) {
    for (let b = a + 1; b < fighters.length; b += 1) {
      const d = fighters[b].x - fighters[a].x;
      if (Math.abs(d) < 16) {
        const push = (16 - Math.abs(d)) / 2;
        const dir = Math.sign(d) || 1;
        fighters[a].x -= push * dir;
        fighters[b].x += push * dir;
      }
    }
  }
  if (dummy) {
    const next = dummyStep(dummy.angle, dummy.speed, dt);
    dummy.angle = next.angle;
    dummy.speed = next.speed;
  }
  for (const e of fight.effects) e.age += dt;
  fight.effects = fight.effects.filter((e) => e.age < e.life);
  // A change of state blends into its pose over 0.14 seconds.
  for (const f of fighters) {
    const goal = fighterPose(f, fight.clock, mode);
    f.pose = f.from && f.stateT < 0.14 ? blend(f.from, goal, ease(f.stateT / 0.14)) : goal;
  }
}

function strike(fight, attacker, victim, move, random, effect, say) {
  const out = landBlow({ mode: fight.mode, move, attackerFacing: attacker.facing, victim, random });
  victim.speed = out.speed;
  if (out.outcome === 'block') {
    setState(victim, 'block');
    effect(out.text, victim.x, fight.ground - 60);
    return;
  }
  if (out.outcome === 'duck') {
    setState(victim, 'duck');
    effect(out.text, victim.x, fight.ground - 60);
    return;
  }
  victim.hp = out.hp;
  effect(out.text, victim.x, fight.ground - 60);
  if (out.outcome === 'ko') {
    setState(victim, 'down');
    attacker.ko += 1;
    effect('K.O.!', victim.x, fight.ground - 80, 1.4);
    if (random() < 0.7) victim.pendingSay = { at: 0.4, text: pickLine(k_loser_lines, random) };
    attacker.pendingWin = { at: 0.15 };
  } else setState(victim, 'hit');
}

function land(fight, f, width, random, effect, say) {
  const { move, mode } = { move: f.move, mode: fight.mode };
  if (mode === 'military') {
    const j = joints(f.x, fight.ground, f.facing, fighterPose(f, fight.clock, fight.mode));
    const muzzle = muzzlePoint(j.lE, j.lH);
    const y = muzzle.y + (random() * 2 - 1) * 1.5;
    fight.shots.push({ x: muzzle.x, y, dir: f.facing, flash: 0.08, fx: muzzle.x, fy: muzzle.y, from: f, move, dodges: new Map() });
    effect(pickLine(move.texts, random), muzzle.x, muzzle.y - 12);
    return;
  }
  const dummy = fight.dummy;
  if (dummy) {
    if (Math.abs(dummy.x - f.x) <= move.range + 14) {
      dummy.speed += (f.facing * move.knock) / 55;
      effect(mode === 'medieval' ? pickLine(['THWACK!', 'TOK!', 'THUNK!'], random) : pickLine(move.texts, random), dummy.x, fight.ground - 64);
    }
    return;
  }
  const victim = fight.fighters
    .filter((o) => o !== f && o.state !== 'down' && o.state !== 'up')
    .filter((o) => (o.x - f.x) * f.facing > -6 && Math.abs(o.x - f.x) <= move.range + 8)
    .sort((a, b) => Math.abs(a.x - f.x) - Math.abs(b.x - f.x))[0];
  if (victim) strike(fight, f, victim, move, random, effect, say);
}
