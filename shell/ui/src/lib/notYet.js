// What a page shows or reports in place of a neighbour that is not built yet. Every such text
// comes from notAvailableYet, so each unbuilt path is found by searching for that name.

import { h } from 'preact';

export const notAvailableYet = (what) => `${what} is not available yet.`;

export const NotYet = () => h('p', { class: 'muted not-yet' }, 'Not available yet.');
