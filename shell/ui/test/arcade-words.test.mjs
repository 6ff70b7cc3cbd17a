import assert from 'node:assert/strict';
import { test } from 'node:test';
import { guessFilter, guessWords, rainFilter, rainWords } from '../src/views/settings/arcade/words.js';
import * as rain from '../src/views/settings/arcade/rules/typerain.js';
import * as wg from '../src/views/settings/arcade/rules/wordguess.js';

test('the word lists: counts, order, distinctness and the filters', () => {
  assert.equal(guessWords.length, 659);
  assert.deepEqual([guessWords[0], guessWords.at(-1)], ['about', 'zebra']);
  assert.deepEqual([...guessWords].sort(), [...guessWords]);
  assert.equal(new Set(guessWords).size, 659);
  assert.ok(guessWords.every((w) => /^[a-z]{5}$/.test(w)));
  assert.equal(rainWords.length, 210);
  assert.equal(new Set(rainWords).size, 210);
  assert.deepEqual(rainWords.slice(0, 3), ['moon', 'star', 'night']);
  const byLength = {};
  for (const w of rainWords) byLength[w.length] = (byLength[w.length] ?? 0) + 1;
  assert.deepEqual(byLength, { 4: 25, 5: 64, 6: 84, 7: 31, 8: 5, 9: 1 });
  assert.deepEqual(guessFilter(' apple  Paper zz9zz seven\nsixty toolong '), ['apple', 'seven', 'sixty']);
  assert.deepEqual(rainFilter('at sky moonstones Moon rain-drop lantern'), ['sky', 'lantern']);
});

test('word guess: marks with repeated letters, refusals and the record', () => {
  const cases = [
    ['paper', 'apple', ['yellow', 'yellow', 'green', 'yellow', 'grey']],
    ['apple', 'apple', ['green', 'green', 'green', 'green', 'green']],
    ['llama', 'hello', ['yellow', 'yellow', 'grey', 'grey', 'grey']],
    ['eerie', 'there', ['yellow', 'grey', 'yellow', 'grey', 'green']],
    ['speed', 'abide', ['grey', 'grey', 'yellow', 'grey', 'yellow']],
  ];
  for (const [guess, answer, marks] of cases) assert.deepEqual(wg.markGuess(guess, answer), marks, `${guess}/${answer}`);
  assert.deepEqual(['zzzzz', 'abc', 'rhythm'.slice(0, 5), 'crwth', 'brick'].map(wg.refusal), ["That doesn't look like a word", 'Not enough letters', '', "That doesn't look like a word", '']);
  assert.deepEqual(wg.keyMarks([{ guess: 'paper', marks: wg.markGuess('paper', 'apple') }, { guess: 'apple', marks: wg.markGuess('apple', 'apple') }]), { p: 'green', a: 'green', e: 'green', r: 'grey', l: 'green' });
  let r = wg.parseRecord('{');
  assert.deepEqual(r, { played: 0, won: 0, streak: 0, best: 0 });
  r = wg.finish(r, true);
  r = wg.finish(r, true);
  assert.deepEqual(r, { played: 2, won: 2, streak: 2, best: 2 });
  r = wg.finish(r, false);
  assert.deepEqual(r, { played: 3, won: 2, streak: 0, best: 2 });
  assert.equal(wg.winPercent(r), 67);
  assert.equal(wg.winPercent(wg.parseRecord('null')), 0);
  assert.deepEqual([1, 2, 3, 4, 5, 6].map((n) => wg.endTitle(true, n)), ['Genius!', 'Magnificent!', 'Impressive!', 'Splendid!', 'Great!', 'Phew!']);
  assert.equal(wg.endTitle(false, 6), 'Out of tries');
});

test('type rain: lengths, first letters, locking, the multiplier and words a minute', () => {
  assert.deepEqual([0, 29, 30, 90, 180, 400].map((t) => rain.maxLetters(rain.difficulty(t))), [4, 4, 5, 7, 10, 10]);
  // At the start only four-letter words, none sharing a first letter with a falling one.
  const start = rain.candidates(rainWords, [], 0);
  assert.ok(start.length === 25 && start.every((w) => w.length === 4));
  const falling = [{ text: 'moon' }, { text: 'star' }];
  assert.ok(rain.candidates(rainWords, falling, 0).every((w) => w[0] !== 'm' && w[0] !== 's'));
  assert.deepEqual(rain.candidates(['moon', 'mist'], [{ text: 'moss' }], 0), ['moon', 'mist'], 'unless no other word fits');
  // The lowest matching word locks; a wrong letter keeps the progress and ends the streak.
  const g = rain.newGame();
  g.words = [{ text: 'moon', x: 100, y: 50 }, { text: 'mist', x: 200, y: 80 }, { text: 'lamp', x: 300, y: 10 }];
  g.inRow = 7;
  assert.equal(rain.typeLetter(g, 'm'), 'lock');
  assert.equal(g.locked.text, 'mist');
  assert.equal(rain.typeLetter(g, 'o'), 'lock', 'the typed letters move to the word they fit');
  assert.equal(g.locked.text, 'moon');
  assert.equal(rain.typeLetter(g, 'x'), 'refused');
  assert.deepEqual([g.typed, g.locked.text, g.inRow, g.shake], ['mo', 'moon', 0, 0.35]);
  rain.typeLetter(g, 'o');
  assert.equal(rain.typeLetter(g, 'n'), 'done');
  assert.deepEqual([g.score, g.typed, g.locked, g.words.length], [40, '', null, 2]);
  const scores = [];
  const m = rain.newGame();
  for (let k = 0; k < 11; k += 1) {
    m.words = [{ text: 'star', x: 100, y: 50 }];
    for (const ch of 'star') rain.typeLetter(m, ch);
    scores.push(m.score);
  }
  assert.deepEqual(scores.map((v, i) => v - (scores[i - 1] ?? 0)), [40, 40, 40, 40, 40, 80, 80, 80, 80, 80, 120]);
  assert.equal(rain.multiplier(100), 5);
  rain.backspace(g);
  assert.equal(g.locked, null);
  // Words a minute: letters plus one a word, over five, per minute; 0 in the first 3 s.
  Object.assign(m, { clock: 2.9 });
  assert.equal(rain.wordsPerMinute(m), 0);
  Object.assign(m, { clock: 60, letters: 44, finished: 11 });
  assert.equal(rain.wordsPerMinute(m), 11);
  // A word on the ground costs a life and clears the typing when it was locked.
  const d = rain.newGame();
  d.nextIn = 99;
  d.words = [{ text: 'moon', x: 100, y: 325.9, speed: 30 }];
  rain.typeLetter(d, 'm');
  rain.step(d, 0.05, rainWords, () => 0.5);
  assert.deepEqual([d.lives, d.typed, d.locked, d.words.length], [4, '', null, 0]);
  // The first word after 0.3 s.
  const f = rain.newGame();
  rain.step(f, 0.29, rainWords, () => 0.5);
  assert.equal(f.words.length, 0);
  rain.step(f, 0.02, rainWords, () => 0.5);
  assert.equal(f.words.length, 1);
  assert.equal(f.words[0].text.length, 4);
});
