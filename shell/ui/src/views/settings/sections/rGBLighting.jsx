// SignalRGB's state and its open button.

import { api, errorText } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { Notice } from '../../../lib/ui.js';
import { setLighting, useLighting } from '../lightingState.js';

export const k_signalrgb_address = 'https://signalrgb.com';

export const desc =
  "Your PC's RGB through SignalRGB: Vyreshell hands it the effect and its colours. Fans, devices and SignalRGB's own settings files are never touched.";

function StatusLine({ status, lastSent }) {
  if (!status) return null;
  if (!status.installed) {
    return (
      <Notice kind="warn">
        SignalRGB isn't installed. Get it free from {k_signalrgb_address}, then come back here.
      </Notice>
    );
  }
  if (!status.running) {
    return <Notice kind="warn">SignalRGB isn't running. Open it (button above) and lighting works from here again.</Notice>;
  }
  const pro = status.api === 'pro';
  return (
    <>
      <div class="chips rgb-chips">
        <span class="chip on">
          <i class="rgb-live" /> SignalRGB running
        </span>
        {lastSent && <span class="chip">Last sent: {lastSent}</span>}
        {pro ? <span class="chip on">Pro API available</span> : <span class="chip">Free version</span>}
      </div>
      {!pro && (
        <Notice kind="info">
          Colours, effects and their settings work from here. Overall brightness and switching all lighting on or off are
          only in SignalRGB Pro's API (it answers "forbidden" on this PC), so use "Lights off" below or SignalRGB itself for
          those.
        </Notice>
      )}
    </>
  );
}

export default function RgbLighting({ settings }) {
  const s = useLighting(settings);
  const open = () => api.rgbOpen().catch((e) => setLighting({ message: { kind: 'error', text: errorText(e) } }));
  return (
    <div class="rgb-status">
      <div class="rgb-actions">
        <button type="button" class="btn" disabled={!s.status?.installed} onClick={open}>
          <Icon name="bolt" size={14} /> Open SignalRGB
        </button>
      </div>
      <StatusLine status={s.status} lastSent={s.lastSent} />
      {s.message && <Notice kind={s.message.kind}>{s.message.text}</Notice>}
    </div>
  );
}
