// The new-tab weather card's texts from a weather answer.

// To the nearest whole number, a half going up (towards positive).
export const whole = (x) => Math.floor(Number(x) + 0.5);

// The city the card asks for: the browser's own, else the shell's, else none.
export function weatherCity(newtab, shell) {
  return (newtab && newtab.weatherCity) || (shell && shell.weatherCity) || '';
}

export function weatherLines(w) {
  return {
    icon: w.code === 0 || w.code === 1 ? 'sun' : 'cloud',
    temp: `${whole(w.temp)}${w.unit}`,
    line: `${w.text} · ${w.place}`,
    small: `H ${whole(w.hi)}° · L ${whole(w.lo)}° · feels ${whole(w.feels)}°`,
  };
}
