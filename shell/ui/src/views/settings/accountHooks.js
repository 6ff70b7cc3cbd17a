// The Account page's sections share one load of the profile and the account.

import { useEffect, useState } from 'preact/hooks';
import { accountTabState, loadAccountTab, watchAccountTab } from './accountTab.js';

let loading = null;

export function useAccountTab() {
  const [state, setState] = useState(accountTabState());
  useEffect(() => {
    const stop = watchAccountTab(setState);
    if (!loading) loading = loadAccountTab().finally(() => (loading = null));
    return stop;
  }, []);
  return state;
}

// A section description that follows the shared state, so it is right once the first load
// answers rather than on the page's next opening. `text` picks it from the state.
export function AccountDesc({ text }) {
  return text(useAccountTab());
}
