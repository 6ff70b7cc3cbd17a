// The Home page's keyboard shortcuts.

import { keyboardDesc, keyboardRows } from '../homeModel.js';

export const desc = ({ settings }) => keyboardDesc(settings);

export default function Keyboard({ settings }) {
  return (
    <div class="st-keys">
      {keyboardRows(settings).map(([key, meaning]) => [<kbd key={`k${key}`}>{key}</kbd>, <span key={`m${key}`}>{meaning}</span>])}
    </div>
  );
}
