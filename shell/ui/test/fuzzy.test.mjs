import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fuzzyFilter, fuzzyMatch, fuzzyMatchLowered } from '../src/lib/fuzzy.js';

const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, `${what}: ${a} is not ${b}`);

describe('fuzzyMatch', () => {
  test('scores and positions', () => {
    for (const [query, text, score, positions] of [
      // l: 10 + 20 + 25; n: 10; c and h: 10 + 15 each; the skipped a and u: -4; length 8: -1.6
      ['lnch', 'Launcher', 109.4, [0, 3, 4, 5]],
      // blanks go; the s of Visual is taken greedily over the word start of Studio
      ['VS', 'Visual Studio', 60.4, [0, 2]],
      ['v s', 'Visual Studio', 60.4, [0, 2]],
      // a prefix: 3 runs from index 0, +40
      ['not', 'Notepad', 10 + 20 + 25 + 25 + 25 - 0.2 * 7 + 40, [0, 1, 2]],
      // an upper-case letter after a lower-case one starts a word; the window starts at the tightest place
      ['vc', 'xVisualCode', 10 + 20 + 10 + 20 - 2 * 5 - 0.2 * 11, [1, 7]],
      // separators start words
      ['ab', 'x-a_b', 10 + 20 + 10 + 20 - 2 - 0.2 * 5, [2, 4]],
      ['', 'anything', 0, []],
      ['  ', 'anything', 0, []],
    ]) {
      const m = fuzzyMatch(query, text);
      assert.ok(m, `${query} in ${text}`);
      close(m.score, score, `${query} in ${text}`);
      assert.deepEqual(m.positions, positions, `${query} in ${text}`);
    }
  });

  test('the tightest window ending at the first full match is scored', () => {
    // "ab" first completes at the second b (index 4); the backward pass starts
    // the window at the a of index 3, not at index 0.
    const m = fuzzyMatch('ab', 'a--ab');
    assert.deepEqual(m.positions, [3, 4]);
    close(m.score, 10 + 20 + 10 + 15 - 0.2 * 5, 'no prefix bonus: the text begins with a-');
  });

  test('letters missing or out of order give null', () => {
    for (const [query, text] of [
      ['xyz', 'Launcher'],
      ['hcnl', 'Launcher'],
      ['launcherr', 'Launcher'],
      ['a', ''],
    ]) {
      assert.equal(fuzzyMatch(query, text), null, `${query} in ${text}`);
    }
  });

  test('a character whose lower case is longer keeps the positions on the text', () => {
    const m = fuzzyMatch('x', 'İx');
    assert.deepEqual(m.positions, [1]);
  });
});

describe('fuzzyFilter', () => {
  const names = ['Visual Studio', 'VS Code', 'Notepad', 'Vivaldi Start', 'Services'];

  test('best first, dropping the texts that do not match', () => {
    const got = fuzzyFilter('vs', names).map((r) => r.item);
    assert.deepEqual(got, ['VS Code', 'Visual Studio', 'Vivaldi Start', 'Services']);
    assert.deepEqual(fuzzyFilter('vs', names)[0].match.positions, [0, 1]);
  });

  test('equal scores keep the input order', () => {
    const items = [{ n: 'abc' }, { n: 'abd' }, { n: 'abe' }];
    const got = fuzzyFilter('ab', items, (x) => x.n).map((r) => r.item.n);
    assert.deepEqual(got, ['abc', 'abd', 'abe']);
    const reversed = fuzzyFilter('ab', [...items].reverse(), (x) => x.n).map((r) => r.item.n);
    assert.deepEqual(reversed, ['abe', 'abd', 'abc']);
  });

  test('an empty query keeps the order and the limit holds', () => {
    const many = Array.from({ length: 80 }, (_, i) => `App ${i}`);
    const all = fuzzyFilter('', many);
    assert.equal(all.length, 50);
    assert.deepEqual(
      all.map((r) => r.item),
      many.slice(0, 50),
    );
    assert.equal(fuzzyFilter('app', many, undefined, 3).length, 3);
    assert.deepEqual(fuzzyFilter('zzz', many), []);
  });
});

// The matcher on a lower-cased copy of every text: the reading by code must give the same
// scores, positions and order.
const referenceMatch = fuzzyMatchLowered;

describe('the same matches as the plain matcher', () => {
  const texts = [
    'Visual Studio Code', 'VS Code', 'vscode', 'xVisualCode', 'Services', 'Microsoft Visual C++ 2015',
    'a--ab', 'x-a_b', 'path/to\\file.ext', 'tab\tand\nnewline', 'Snipping (Tool)', '7-Zip 19.00', '',
    // other characters before, inside and after the match
    'İstanbul Visual Code', 'Visual Code İ', 'ΣΟΦΙΑ vsc', 'vs ΣΟΦΙΑ c', 'Kelvin \u212a', '\u212aelvin',
    'café Visual Code', 'VISUAL\u00a0STUDIO CODE', 'emoji 😀 vsc', 'vsc 😀', 'Ǆemal Studio Code', 'straße vsc',
  ];
  const queries = ['vsc', 'VSC', 'v s c', 'code', 'k', 'ist', 'σοφ', 'é', 'ss', '😀', 'c++', '\\f', 'a', 'zz', ' ', ''];

  test('scores and positions of every text for every query', () => {
    for (const query of queries) {
      for (const text of [...texts, null, undefined, 42]) {
        assert.deepEqual(fuzzyMatch(query, text), referenceMatch(query, text), `${JSON.stringify(query)} in ${JSON.stringify(text)}`);
      }
    }
  });

  test('the order and the limit of a filtered list', () => {
    const words = ['Visual', 'Studio', 'Code', 'Steam', 'Services', 'Calculator', 'Control', 'Panel', 'Şişli', 'Ärger'];
    let seed = 7;
    const next = () => ((seed = (seed * 1103515245 + 12345) >>> 0) % words.length);
    const names = Array.from({ length: 400 }, (_, i) => `${words[next()]} ${words[next()]}${i % 3 ? ` ${words[next()]}` : ''}`);
    for (const query of ['vsc', 'sc', 'ärg', 'şi', 'e', '']) {
      for (const limit of [1, 8, 50, 1000]) {
        const expected = names
          .map((item) => ({ item, match: referenceMatch(query, item) }))
          .filter((r) => r.match)
          .sort((a, b) => (query.trim() ? b.match.score - a.match.score : 0))
          .slice(0, limit);
        assert.deepEqual(fuzzyFilter(query, names, undefined, limit), expected, `${query} limit ${limit}`);
      }
    }
  });
});
