// Where the desk toys keep their values: the page's local storage, one key each, read once and
// written on every change. No toy calls a native command.

import { useState } from 'preact/hooks';
import { readStored, writeStored } from '../../lib/toys.js';

export const storage = () => globalThis.localStorage;

export function useStored(key, load) {
  const [value, setValue] = useState(() => load(readStored(storage(), key)));
  const save = (next) => {
    setValue(next);
    writeStored(storage(), key, next);
  };
  return [value, save];
}
