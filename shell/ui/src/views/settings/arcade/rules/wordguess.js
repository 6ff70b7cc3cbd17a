// Word Guess: six tries at a five-letter answer; marks, the keyboard's marks and the record.

export const k_tries = 6;
const k_rank = { grey: 1, yellow: 2, green: 3 };
const k_titles = ['Genius!', 'Magnificent!', 'Impressive!', 'Splendid!', 'Great!', 'Phew!'];

// Green for the right place; then, left to right, yellow while the answer still holds that
// letter unmatched; grey for the rest.
export function markGuess(guess, answer) {
  const marks = new Array(5).fill('grey');
  const left = {};
  for (let i = 0; i < 5; i += 1) {
    if (guess[i] === answer[i]) marks[i] = 'green';
    else left[answer[i]] = (left[answer[i]] ?? 0) + 1;
  }
  for (let i = 0; i < 5; i += 1) {
    if (marks[i] === 'green') continue;
    if (left[guess[i]] > 0) {
      marks[i] = 'yellow';
      left[guess[i]] -= 1;
    }
  }
  return marks;
}

// Why a guess is refused, or '' when it is taken.
export function refusal(letters) {
  if (letters.length < 5) return 'Not enough letters';
  if (!/[aeiouy]/.test(letters)) return "That doesn't look like a word";
  return '';
}

// Each key keeps its best mark: green over yellow over grey.
export function keyMarks(rows) {
  const marks = {};
  for (const { guess, marks: m } of rows) {
    [...guess].forEach((ch, i) => {
      if (!marks[ch] || k_rank[m[i]] > k_rank[marks[ch]]) marks[ch] = m[i];
    });
  }
  return marks;
}

export function parseRecord(text) {
  let v = null;
  try {
    v = JSON.parse(text);
  } catch {
    v = null;
  }
  const n = (x) => (Number.isFinite(Number(x)) && Number(x) > 0 ? Math.floor(Number(x)) : 0);
  return { played: n(v?.played), won: n(v?.won), streak: n(v?.streak), best: n(v?.best) };
}

export function finish(record, won) {
  const streak = won ? record.streak + 1 : 0;
  return { played: record.played + 1, won: record.won + (won ? 1 : 0), streak, best: Math.max(record.best, streak) };
}

export const winPercent = (r) => (r.played ? Math.round((r.won / r.played) * 100) : 0);
export const endTitle = (won, used) => (won ? k_titles[used - 1] : 'Out of tries');
export const pickAnswer = (list, random) => list[Math.floor(random() * list.length)];
