// The power row the start menu and the control centre both offer, and what its confirmation
// asks.

export const k_power = Object.freeze([
  { action: 'lock', label: 'Lock', icon: 'lock' },
  { action: 'sleep', label: 'Sleep', icon: 'sleep' },
  { action: 'signout', label: 'Sign out', icon: 'signout' },
  { action: 'restart', label: 'Restart', icon: 'refresh' },
  { action: 'shutdown', label: 'Shut down', icon: 'power' },
]);

export const powerText = (action) =>
  action === 'sleep' ? 'The PC goes to sleep now.' : 'Save your work first: open apps will be closed.';
