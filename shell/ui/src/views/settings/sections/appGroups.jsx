// The launcher's app groups: colours, names, user groups and the manual choices.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import {
  assignedCounts,
  isBuiltinGroup,
  resetLabel,
  withGroup,
  withNewGroup,
  withoutChoices,
  withoutGroup,
} from '../../groupsModel.js';

export const desc =
  'The launcher sorts apps into these groups automatically. Right-click an app in the launcher (or drag it onto a group) to move it.';

const k_row = { display: 'grid', gridTemplateColumns: '40px 1fr 40px 90px', gap: '8px', alignItems: 'center', margin: '4px 0' };
const k_actions = { display: 'flex', gap: '8px', marginTop: '10px' };

export default function AppGroups({ now = Date.now }) {
  const [file, setFile] = useState(null);
  const [error, setError] = useState('');
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    api.groups().then(
      (f) => mounted.current && setFile(f),
      (e) => mounted.current && setError(errorText(e)),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  // Shows the changed file at once, then what the shell saved.
  const save = (next) => {
    setFile(next);
    setError('');
    api.groupsSave(next).then(
      (saved) => mounted.current && setFile(saved),
      (e) => mounted.current && setError(errorText(e)),
    );
  };

  if (!file) return error ? <p class="notice error">{error}</p> : null;
  const counts = assignedCounts(file);
  const choices = Object.keys(file.assign || {}).length;
  return (
    <div class="ag">
      {file.groups.map((g, i) => (
        <div class="ag-row" style={k_row} key={`${g.id}#${i}`} data-group={g.id}>
          <input type="color" class="ag-color" value={g.color} onInput={(e) => save(withGroup(file, i, { color: e.currentTarget.value }))} />
          <input
            type="text"
            class="ag-name"
            maxLength={24}
            value={g.name}
            onInput={(e) => setFile(withGroup(file, i, { name: e.currentTarget.value }))}
            onBlur={() => save(file)}
          />
          <span class="ag-count muted">{counts.get(g.id) || ''}</span>
          {isBuiltinGroup(g.id) ? (
            <span />
          ) : (
            <button type="button" class="btn ag-remove" onClick={() => save(withoutGroup(file, i))}>
              Remove
            </button>
          )}
        </div>
      ))}
      <div class="ag-actions" style={k_actions}>
        <button type="button" class="btn ag-add" onClick={() => save(withNewGroup(file, now()))}>
          + Add group
        </button>
        {choices > 0 && (
          <button type="button" class="btn ag-reset" onClick={() => save(withoutChoices(file))}>
            {resetLabel(file)}
          </button>
        )}
      </div>
      {error && <p class="notice error">{error}</p>}
    </div>
  );
}
