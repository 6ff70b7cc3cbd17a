// The bodies of the settings sections, by section id. A section without a body says so.
import appearance from './appearance.jsx';
import newtab from './newtab.jsx';
import privacy from './privacy.jsx';
import search from './search.jsx';
import startup from './startup.jsx';
import tabs from './tabs.jsx';
import toolbar from './toolbar.jsx';

export const k_section_bodies = {
  appearance,
  tabs,
  toolbar,
  newtab,
  search,
  privacy,
  startup,
};
