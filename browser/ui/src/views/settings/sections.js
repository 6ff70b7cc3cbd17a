// The bodies of the settings sections, by section id. A section without a body says so.
import about from './about.jsx';
import downloads from './downloads.jsx';
import file from './file.jsx';
import privacy from './privacy.jsx';
import shortcuts from './shortcuts.jsx';
import sites from './sites.jsx';

export const k_section_bodies = {
  privacy,
  sites,
  downloads,
  shortcuts,
  file,
  about,
};
