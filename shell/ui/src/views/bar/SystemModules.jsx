// The modules about the machine: the tray, the radios, the disk, the sound,
// the network, the processor, the memory and the battery.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api, formatBytes } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { useAudioBands } from '../../lib/live.js';
import { CountUp } from '../../lib/motion.js';
import { batteryFill, batteryTitle, batteryWanted, k_cpu_warn, k_down_busy, k_ram_warn, k_up_busy, networkBusy, vizLevels } from '../barModel.js';
import { anchorOf, ignore } from './common.js';
import { statsViews, useStatsFeed } from './statsFeed.js';
import { volumeWheel, wheelAnswered, wheelNotch, wheelSampled } from './volumeWheel.js';

// Whole percents: a sample that moves the fill by less than a pixel's worth writes the same
// style, and nothing repaints.
const Meter = ({ share, warn, eased }) => (
  <span class={`meter${warn ? ' warn' : ''}${eased ? ' eased' : ''}`}>
    <span style={{ width: `${Math.round(Math.min(100, Math.max(0, share * 100)))}%` }} />
  </span>
);

export function Tray() {
  return (
    <button type="button" class="mod icon" title="System tray: show the Windows notification area for a few seconds" onClick={() => api.trayPeek().catch(ignore)}>
      <Icon name="chevronUp" size={15} />
    </button>
  );
}

function usePoll(ask, ms) {
  const [value, setValue] = useState(undefined);
  useEffect(() => {
    let live = true;
    const run = () => ask().then((v) => live && setValue(v), ignore);
    run();
    const timer = setInterval(run, ms);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  return value;
}

export function Bluetooth({ zone, ctx }) {
  const radios = usePoll(() => api.radioState(), 30000);
  const on = radios?.bluetooth;
  if (on !== true && on !== false) return null;
  return (
    <button
      type="button"
      class={on ? 'mod icon' : 'mod icon dim'}
      title={`Bluetooth ${on ? 'on' : 'off'}`}
      onClick={(e) => api.toggleControl(anchorOf(e, ctx.vertical, zone)).catch(ignore)}
    >
      <Icon name="bluetooth" size={15} />
    </button>
  );
}

export function Disk({ ctx }) {
  const now = usePoll(() => api.statsNow(), 60000);
  const [used, total] = Array.isArray(now?.disk) ? now.disk : [];
  if (!total) return null;
  const share = used / total;
  return (
    <button type="button" class="mod disk" title={`C: ${formatBytes(used)} of ${formatBytes(total)} used`} onClick={() => api.openSpecial('taskmgr').catch(ignore)}>
      <Icon name="disk" size={14} />
      <span>{Math.round(share * 100)}%</span>
      {!ctx.shaped && !ctx.vertical && <Meter share={share} />}
    </button>
  );
}

export function Visualiser() {
  const bands = useAudioBands(true);
  return (
    <span class="mod viz" aria-hidden="true">
      {vizLevels(bands).map((level, i) => (
        <span key={i} style={{ transform: `scaleY(${level})` }} />
      ))}
    </span>
  );
}

export function Control({ ctx, zone }) {
  return (
    <button type="button" class="mod icon" title="Control centre" onClick={(e) => api.toggleControl(anchorOf(e, ctx.vertical, zone)).catch(ignore)}>
      <Icon name="power" size={15} />
    </button>
  );
}

export function Network({ ctx }) {
  const s = useStatsFeed(ctx.feed, statsViews.network);
  if (!s || (ctx.vertical && !ctx.shaped)) return null;
  const down = Number(s.netDown) || 0;
  const up = Number(s.netUp) || 0;
  const open = () => api.openSpecial('network').catch(ignore);
  if (ctx.shaped) {
    return (
      <button type="button" class="mod icon" title={`Network: ↓ ${formatBytes(down)}/s ↑ ${formatBytes(up)}/s`} onClick={open}>
        <Icon name="wifi" size={15} />
      </button>
    );
  }
  const busy = networkBusy(down, up);
  return (
    <button type="button" class="mod network" title="Network" onClick={open}>
      <span class={busy && down > k_down_busy ? 'arrow pulse' : 'arrow'}>
        <Icon name="down" size={12} />
      </span>
      <span>{formatBytes(down)}/s </span>
      <span class={busy && up > k_up_busy ? 'arrow pulse' : 'arrow'}>
        <Icon name="up" size={12} />
      </span>
      <span>{formatBytes(up)}/s</span>
    </button>
  );
}

export function Cpu({ ctx }) {
  const s = useStatsFeed(ctx.feed, statsViews.cpu);
  if (!s) return null;
  const cpu = Number(s.cpu) || 0;
  const warn = cpu > k_cpu_warn;
  return (
    <button type="button" class={warn ? 'mod cpu warn' : 'mod cpu'} title="CPU" onClick={() => api.openSpecial('taskmgr').catch(ignore)}>
      <Icon name="cpu" size={14} />
      <CountUp value={cpu} format={(v) => `${Math.round(v)}%`} />
      {!ctx.shaped && !ctx.vertical && <Meter share={cpu / 100} warn={warn} />}
    </button>
  );
}

export function Ram({ ctx }) {
  const s = useStatsFeed(ctx.feed, statsViews.ram);
  if (!s || !s.ramTotal) return null;
  const share = s.ramUsed / s.ramTotal;
  const gib = s.ramUsed / 1024 ** 3;
  const warn = share * 100 > k_ram_warn;
  return (
    <button
      type="button"
      class={warn ? 'mod ram warn' : 'mod ram'}
      title={`RAM ${formatBytes(s.ramUsed)} / ${formatBytes(s.ramTotal)}`}
      onClick={() => api.openSpecial('taskmgr').catch(ignore)}
    >
      <Icon name="ram" size={14} />
      <span>{ctx.vertical ? Math.round(gib) : gib.toFixed(1)}G</span>
      {!ctx.shaped && !ctx.vertical && <Meter share={share} warn={warn} />}
    </button>
  );
}

export function Battery({ ctx }) {
  const s = useStatsFeed(ctx.feed, statsViews.battery);
  if (!batteryWanted(ctx.bar) || typeof s?.battery !== 'number') return null;
  const level = s.battery;
  const low = level < 20 && !s.charging;
  return (
    <button
      type="button"
      class={low ? 'mod battery warn' : 'mod battery'}
      title={batteryTitle(level, !!s.charging, !!s.onBattery)}
      onClick={() => api.openSpecial('power').catch(ignore)}
    >
      <svg class={s.charging ? 'battery-glyph charging' : 'battery-glyph'} width="22" height="12" viewBox="0 0 22 12" aria-hidden="true">
        <rect x="0.75" y="0.75" width="17.5" height="10.5" rx="2.5" fill="none" stroke="currentColor" stroke-width="1.3" />
        <rect x="19.3" y="4" width="1.8" height="4" rx="0.8" fill="currentColor" />
        <rect x="2.5" y="2.5" width={batteryFill(level)} height="7" rx="1.2" fill="currentColor" />
        {s.charging && <path d="M10.5 1.5 7 6.5h3l-1 4 3.5-5h-3z" fill="var(--fg)" />}
      </svg>
      {ctx.shaped ? <span>{Math.round(level)}</span> : <CountUp value={level} format={(v) => `${Math.round(v)}%`} />}
    </button>
  );
}

export function Volume({ ctx }) {
  const s = useStatsFeed(ctx.feed, statsViews.volume);
  const wheel = useRef(null);
  wheel.current ??= volumeWheel();
  // Every sample shown, the volume's own unchanged too, tells the wheel what the system has now.
  useEffect(() => ctx.feed.watch(() => wheelSampled(wheel.current)), [ctx.feed]);
  if (typeof s?.volume !== 'number') return null;
  const muted = !!s.muted;
  const level = s.volume;
  return (
    <button
      type="button"
      class="mod volume"
      title="Volume: scroll to change, click to mute, right-click for settings"
      onWheel={(e) => {
        e.preventDefault();
        if (!e.deltaY) return;
        const w = wheel.current;
        api.setVolume(wheelNotch(w, level, e.deltaY < 0)).then(
          () => wheelAnswered(w, true),
          () => wheelAnswered(w, false),
        );
      }}
      onClick={() => api.setVolume(undefined, !muted).catch(ignore)}
      onContextMenu={(e) => {
        e.preventDefault();
        api.openSpecial('sound').catch(ignore);
      }}
    >
      <Icon name={muted ? 'mute' : 'volume'} size={15} />
      {!ctx.shaped &&
        (muted ? <span>{ctx.vertical ? '×' : 'muted'}</span> : <CountUp value={level * 100} format={(v) => `${Math.round(v)}%`} />)}
      {!ctx.shaped && !ctx.vertical && !muted && <Meter share={level} eased />}
    </button>
  );
}
