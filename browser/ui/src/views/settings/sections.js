// The bodies of the settings sections, by section id. A section without a body says so.
import privacy from './privacy.jsx';

export const k_section_bodies = {
  privacy,
};
