// The start menu's sum evaluator: + - * / ^ % and brackets over decimal numbers.

const k_allowed = /^[0-9.+\-*/^%()]+$/;
const k_operator = /[+\-*/^%]/;

export function calc(text) {
  const s = String(text ?? '').replace(/\s+/g, '').replace(/×/g, '*').replace(/÷/g, '/');
  if (!k_allowed.test(s) || !/[0-9]/.test(s) || !k_operator.test(s)) return null;
  let i = 0;
  const peek = () => s[i];
  function sum() {
    let v = product();
    while (v !== null && (peek() === '+' || peek() === '-')) {
      const op = s[i++];
      const r = product();
      if (r === null) return null;
      v = op === '+' ? v + r : v - r;
    }
    return v;
  }
  function product() {
    let v = power();
    while (v !== null && (peek() === '*' || peek() === '/')) {
      const op = s[i++];
      const r = power();
      if (r === null) return null;
      v = op === '*' ? v * r : v / r;
    }
    return v;
  }
  function power() {
    const base = unit();
    if (base === null || peek() !== '^') return base;
    i += 1;
    const exp = power();
    return exp === null ? null : base ** exp;
  }
  function unit() {
    if (peek() === '(') {
      i += 1;
      const v = sum();
      if (v === null || peek() !== ')') return null;
      i += 1;
      return v;
    }
    if (peek() === '-') {
      i += 1;
      const v = unit();
      return v === null ? null : -v;
    }
    const m = /^[0-9]*\.?[0-9]+/.exec(s.slice(i));
    if (!m) return null;
    i += m[0].length;
    let v = Number(m[0]);
    if (peek() === '%') {
      i += 1;
      v /= 100;
    }
    return v;
  }
  const v = sum();
  if (v === null || i !== s.length || !Number.isFinite(v)) return null;
  return v;
}

// The sum row's text: rounded to 10 decimal places, in the shortest form.
export function sumText(v) {
  return String(Math.round(v * 1e10) / 1e10);
}
