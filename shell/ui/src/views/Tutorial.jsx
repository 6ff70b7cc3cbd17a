// The guided tour's card: one step at a time, each placed next to what it
// talks about, completed when the user has tried it.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { subscribe, useSettings } from '../lib/useSettings.js';
import { cardHeight, k_complete_ms, k_replace_after_game_ms, pinnedKey, primaryLabel, tourSteps } from './tourModel.js';

const ignore = () => {};

export default function Tutorial() {
  const settings = useSettings();
  const [steps, setSteps] = useState(null);
  const [index, setIndex] = useState(0);
  const [completed, setCompleted] = useState(-1);
  const card = useRef(null);
  const live = useRef({});
  const pinned = useRef(null);

  // The list is fixed by the first settings; later ones only tell the dock
  // step that the pinned apps changed.
  useEffect(() => {
    if (!settings) return;
    if (!steps) {
      setSteps(tourSteps(settings));
      pinned.current = pinnedKey(settings);
      return;
    }
    const key = pinnedKey(settings);
    if (key !== pinned.current) {
      pinned.current = key;
      if (steps[live.current.index]?.id === 'dock') live.current.complete();
    }
  }, [settings]);

  const step = steps ? steps[Math.min(index, steps.length - 1)] : null;

  const place = () => {
    const s = live.current.step;
    const el = card.current;
    if (!s || !el || live.current.game) return;
    // The layout height: the card's entrance scales it, which a box read would count.
    const height = cardHeight(el.offsetHeight);
    // A resize seen between a step's render and its effect asks for the same place twice.
    const key = `${live.current.index}|${height}`;
    if (key === live.current.sent) return;
    live.current.sent = key;
    api.tutorialPoint(s.spot, height, s.glow).catch(ignore);
  };

  const advance = () => {
    const list = live.current.steps;
    const i = live.current.index;
    if (i >= list.length - 1) api.tutorialFinish().catch(ignore);
    else setIndex(i + 1);
  };

  const complete = () => {
    const i = live.current.index;
    if (live.current.completed === i) return;
    live.current.completed = i;
    setCompleted(i);
    setTimeout(() => {
      if (live.current.index === i) advance();
    }, k_complete_ms);
  };

  live.current = { ...live.current, steps, step, index, completed: live.current.completed ?? -1, complete, place };

  useEffect(() => {
    if (!step) return undefined;
    place();
    const el = card.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    let last = el.offsetHeight;
    const observer = new ResizeObserver(() => {
      const h = el.offsetHeight;
      if (h !== last) {
        last = h;
        live.current.place();
      }
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [step]);

  useEffect(() => {
    const stopSaw = subscribe('tutorial://saw', (label) => {
      if (live.current.step?.doneBy.includes(label)) live.current.complete();
    });
    let timer = null;
    const stopGame = subscribe('game://mode', (on) => {
      clearTimeout(timer);
      if (on === true) {
        live.current.game = true;
        live.current.sent = '';
        api.tutorialPoint('hide').catch(ignore);
      } else {
        live.current.game = false;
        timer = setTimeout(() => live.current.place(), k_replace_after_game_ms);
      }
    });
    return () => {
      stopSaw();
      stopGame();
      clearTimeout(timer);
    };
  }, []);

  if (!step) return null;
  const total = steps.length;
  const done = completed === index;
  const last = index === total - 1;
  return (
    <div class="tour-card" ref={card}>
      <header class="tour-head">
        <div class="tour-dots" aria-label={`Step ${index + 1} of ${total}`}>
          {steps.map((s, i) => (
            <span key={s.id} class={i === index ? 'tour-dot now' : i < index ? 'tour-dot past' : 'tour-dot'} />
          ))}
        </div>
        {!last && (
          <button
            type="button"
            class="tour-skip"
            title="Close the tour. You can replay it from Settings → Home."
            onClick={() => api.tutorialFinish().catch(ignore)}
          >
            Skip tutorial
          </button>
        )}
      </header>
      <div class="tour-body">
        <span class="tour-icon">
          <Icon name={done ? 'check' : step.icon} size={20} />
        </span>
        <div class="tour-words">
          <h2>{done ? 'Nice!' : step.title}</h2>
          <p>{done ? 'Done, moving on…' : step.text}</p>
        </div>
      </div>
      <footer class="tour-foot">
        {step.tryIt ? (
          <>
            <span class="tour-try">
              <span class="tour-pulse" />
              <span>{step.tryIt}</span>
            </span>
            <button type="button" class="btn ghost" onClick={advance}>
              Skip this step
            </button>
          </>
        ) : (
          <>
            <span class="tour-note">{index === 0 ? `${total - 2} quick steps` : ''}</span>
            <button type="button" class="btn primary" onClick={advance}>
              {primaryLabel(index, total)}
            </button>
          </>
        )}
      </footer>
    </div>
  );
}
