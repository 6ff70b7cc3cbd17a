// The settings window's load-edit-save cycle for any window that edits settings: the record
// (undefined until loaded), `update(edit)`, `set(path, value)`, `setMany([[path, value], ...])`,
// `refresh()` (after a command that stored the record itself) and the save status.
//
// An edit is best given as paths and values, fixed when the user acts (a switch passes its new
// value), so that it can be replayed on a record another writer stored meanwhile; a function that
// changes the record in place is accepted too and is replayed as it stands.

import { useEffect, useMemo, useState } from 'preact/hooks';
import { createEditCycle } from '../views/settings/cycle.js';
import { api } from './api.js';
import { applyTheme, setMotion, subscribe, useEffects } from './useSettings.js';

export function applyLook(record) {
  if (!record) return;
  applyTheme(record.theme);
  setMotion(record.motion);
}

// The edit cycle calls its two commands by name; they go through the command wrappers.
const k_cycle_commands = {
  get_settings: () => api.getSettings(),
  save_settings: ({ settings }) => api.saveSettings(settings),
};
const invoke = (name, args) => k_cycle_commands[name](args);

export function useEditableSettings() {
  const [state, setState] = useState({ record: undefined, status: 'idle' });
  useEffects();
  const cycle = useMemo(
    () =>
      createEditCycle({
        invoke,
        subscribe,
        onState: ({ record, status }) => setState({ record: record ?? undefined, status }),
        applyLook,
      }),
    [],
  );
  useEffect(() => {
    cycle.start();
    return () => cycle.stop();
  }, [cycle]);
  const ops = useMemo(
    () => ({
      update: (edit) => cycle.update(edit),
      set: (path, value) => cycle.update([[path, value]]),
      setMany: (steps) => cycle.update(steps),
      refresh: () => cycle.refresh(),
    }),
    [cycle],
  );
  return { settings: state.record, status: state.status, ...ops };
}
