// What a page part of a neighbour that is not built yet shows in its place.

import { h } from 'preact';

export const NotYet = () => h('p', { class: 'muted not-yet' }, 'Not available yet.');
