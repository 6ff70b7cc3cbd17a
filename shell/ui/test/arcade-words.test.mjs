import assert from 'node:assert/strict';
import { test } from 'node:test';
import { guessFilter, guessWords, rainFilter, rainWords } from '../src/views/settings/arcade/words.js';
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
