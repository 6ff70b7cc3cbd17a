// The setup window's page: welcome, work (progress ring and three steps), done and error.
import { render } from 'preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { currentWindow, invoke, listen } from './native.js';
import * as flow from './flow.js';
import { startSky } from './sky.js';

const k_site = 'vyre.dev';

// A press-and-drag on anything marked moves the window; buttons act as buttons.
function onDragPress(e) {
  if (e.button !== 0 || e.target.closest('button')) return;
  if (e.target.closest('[data-drag-region]')) currentWindow().startDragging().catch(() => {});
}

function Logo({ size = 22 }) {
  return (
    <svg class="logo" width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" data-drag-region>
      <defs>
        <linearGradient id="lg" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#8ab8ff" />
          <stop offset="1" stop-color="#c9a2ff" />
        </linearGradient>
      </defs>
      <path d="M4 5l8 14 8-14" fill="none" stroke="url(#lg)" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

function Arrow() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M3 8h9M8.5 4l4 4-4 4" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

function Badge({ kind }) {
  return (
    <svg class={`badge ${kind}`} width="84" height="84" viewBox="0 0 84 84" aria-hidden="true" data-drag-region>
      <circle class="badge-circle" cx="42" cy="42" r="36" />
      {kind === 'ok' ? (
        <path class="badge-mark" d="M27 43l10 10 20-22" />
      ) : (
        <path class="badge-mark" d="M42 25v22M42 57v2" />
      )}
    </svg>
  );
}

function View({ id, on, children }) {
  return (
    <section id={id} class={on ? 'view on' : 'view'} data-drag-region>
      {children}
    </section>
  );
}

const k_step_names = ['Getting ready', 'Putting Vyreshell in place', 'Finishing up'];

function App() {
  const [info, setInfo] = useState(null);
  const [view, setView] = useState('welcome');
  const [working, setWorking] = useState(false);
  const [work, setWork] = useState({ pct: 0, place: -1, title: 'Installing Vyreshell…' });
  const [done, setDone] = useState({ title: 'Vyreshell is ready', text: '' });
  const [error, setError] = useState('');
  const busy = useRef(false);
  const infoRef = useRef(null);
  const viewRef = useRef('welcome');
  viewRef.current = view;

  const startRun = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setWorking(true);
    const current = infoRef.current;
    setWork((w) => ({ ...w, title: flow.workTitle(current) }));
    setView('work');
    try {
      await invoke('install');
      await new Promise((r) => setTimeout(r, 450));
      const texts = flow.doneTexts(current);
      setDone((d) => ({ title: texts.title, text: texts.text ?? d.text }));
      setView('done');
      if (current && current.update) setTimeout(() => invoke('launch').catch(() => {}), 1600);
    } catch (e) {
      setError(String(e));
      setView('error');
    } finally {
      busy.current = false;
      setWorking(false);
    }
  }, []);

  useEffect(() => {
    listen('setup://step', ({ payload }) => setWork((w) => flow.applyStep(w, payload))).catch(() => {});
    const onKey = (e) => {
      if (e.key === 'Enter' && viewRef.current === 'welcome') startRun();
    };
    const noMenu = (e) => e.preventDefault();
    window.addEventListener('keydown', onKey);
    window.addEventListener('contextmenu', noMenu);
    window.addEventListener('mousedown', onDragPress);
    invoke('info')
      .then((i) => {
        infoRef.current = i;
        setInfo(i);
        if (i && i.update) startRun();
      })
      .catch(() => {});
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('contextmenu', noMenu);
      window.removeEventListener('mousedown', onDragPress);
    };
  }, [startRun]);

  const open = () => invoke('launch').catch((e) => {
    setError(String(e));
    setView('error');
  });
  const classic = () => invoke('classic_installer').catch(() => {});
  const close = () => {
    if (!busy.current) currentWindow().close().catch(() => {});
  };
  const minimise = () => currentWindow().minimize().catch(() => {});
  const marks = flow.stepMarks(work.place);

  return (
    <div class="frame">
      <header class="titlebar" data-drag-region>
        <div class="brand" data-drag-region>
          <Logo size={16} />
          <span data-drag-region>Vyreshell Setup</span>
        </div>
        <div class="controls">
          <button id="min" title="Minimise" onClick={minimise}>
            <svg width="10" height="10" viewBox="0 0 10 10"><path d="M1 5h8" stroke="currentColor" stroke-width="1.2" /></svg>
          </button>
          <button id="close" title="Close" class={working ? 'off' : ''} disabled={working} onClick={close}>
            <svg width="10" height="10" viewBox="0 0 10 10"><path d="M1 1l8 8M9 1l-8 8" stroke="currentColor" stroke-width="1.2" /></svg>
          </button>
        </div>
      </header>
      <main class="stage" data-drag-region>
        <View id="v-welcome" on={view === 'welcome'}>
          <div class="hero" data-drag-region>
            <Logo size={72} />
            <i class="twinkle a" /><i class="twinkle b" />
          </div>
          <h1 data-drag-region>Vyreshell</h1>
          <p id="lede" data-drag-region>{flow.lede(info)}</p>
          <button id="go" class="go" onClick={startRun}>
            <span id="go-label">{flow.mainLabel(info)}</span>
            <Arrow />
          </button>
          <p id="fine" class="fine" data-drag-region>{flow.finePrint(info)}</p>
        </View>
        <View id="v-work" on={view === 'work'}>
          <div class="ring" data-drag-region>
            <svg viewBox="0 0 120 120" width="120" height="120" aria-hidden="true">
              <circle class="track" cx="60" cy="60" r="52" />
              <circle id="arc" class="arc" cx="60" cy="60" r="52"
                style={{ strokeDasharray: flow.k_ring_length, strokeDashoffset: flow.ringOffset(work.pct) }} />
            </svg>
            <div class="ring-centre" data-drag-region>
              <Logo size={18} />
              <span id="pct">{flow.pctText(work.pct)}</span>
            </div>
          </div>
          <h2 id="work-title" data-drag-region>{work.title}</h2>
          <ol class="steps" data-drag-region>
            {flow.k_steps.map((key, i) => (
              <li key={key} data-step={key} class={marks[i]} data-drag-region>
                <span class="mark" />
                {k_step_names[i]}
              </li>
            ))}
          </ol>
        </View>
        <View id="v-done" on={view === 'done'}>
          <Badge kind="ok" />
          <h2 id="done-title" data-drag-region>{done.title}</h2>
          <p id="done-text" data-drag-region>{done.text}</p>
          <button id="open" class="go" onClick={open}>
            <span>Open Vyreshell</span>
            <Arrow />
          </button>
        </View>
        <View id="v-error" on={view === 'error'}>
          <Badge kind="bad" />
          <h2 data-drag-region>That didn't work</h2>
          <p id="err-text" data-drag-region>{error}</p>
          <div class="row">
            <button id="retry" class="go" onClick={startRun}>Try again</button>
            <button id="classic" class="plain" onClick={classic}>Use the classic installer</button>
          </div>
        </View>
      </main>
      <footer class="footer" data-drag-region>
        <span id="ver" data-drag-region>{info ? `Version ${info.version}` : ''}</span>
        <span data-drag-region>{k_site}</span>
      </footer>
    </div>
  );
}

startSky(document.getElementById('sky'));
render(<App />, document.getElementById('app'));
