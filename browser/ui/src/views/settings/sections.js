// The bodies of the settings sections, by section id.
import about from './about.jsx';
import appearance from './appearance.jsx';
import downloads from './downloads.jsx';
import file from './file.jsx';
import newtab from './newtab.jsx';
import privacy from './privacy.jsx';
import search from './search.jsx';
import shortcuts from './shortcuts.jsx';
import sites from './sites.jsx';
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
  sites,
  startup,
  downloads,
  shortcuts,
  file,
  about,
};
