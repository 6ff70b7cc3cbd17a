// How each part of the shell is drawn, edited by the looks module's surface-style editor.

import { SurfaceStyleEditor } from '../../../lib/lookParts.js';

export const desc = 'How each part of Vyreshell is drawn: glass, mica, frosted, solid or clear.';

export default function Surfaces({ settings, set }) {
  return <SurfaceStyleEditor value={settings.theme?.surfaces} onChange={(v) => set(['theme', 'surfaces'], v)} />;
}
