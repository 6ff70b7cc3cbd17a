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
