// The framework's file dialogs for one JSON file; each resolves with the chosen path, or null
// when the user cancels.

import { openDialog, resolveDirectory, saveDialog } from '../../lib/api.js';

export function chooseJsonFile(name, defaultPath) {
  const args = { multiple: false, filters: [{ name, extensions: ['json'] }] };
  if (defaultPath) args.defaultPath = defaultPath;
  return openDialog(args).then((picked) => {
    if (Array.isArray(picked)) return picked.length ? String(picked[0]) : null;
    return typeof picked === 'string' && picked ? picked : null;
  });
}

export function chooseJsonSavePath(name, defaultPath) {
  const args = { filters: [{ name, extensions: ['json'] }] };
  if (defaultPath) args.defaultPath = defaultPath;
  return saveDialog(args).then((picked) => (typeof picked === 'string' && picked ? picked : null));
}

// The path of name in the user's Documents folder (the folder itself for an empty name), or name
// alone when the folder can't be had.
export function inDocuments(name) {
  return resolveDirectory('document', name).then(
    (path) => (typeof path === 'string' && path ? path : name),
    () => name,
  );
}
