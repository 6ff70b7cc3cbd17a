// The Home page's head: the greeting, a few chips and the quick-switch cards.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../../../lib/api.js';
import { Icon } from '../../../lib/icons.js';
import { QuickLookSwitcher } from '../../../lib/lookParts.js';
import { Slider, Toggle } from '../../../lib/ui.js';
import { greeting, greetingName, sysfetchLine } from '../frameModel.js';
import { homeCards } from '../homeModel.js';

const ignore = () => {};

export function clockText(date, h24) {
  const hours = date.getHours();
  const shown = h24 ? hours : hours % 12 || 12;
  return `${String(shown).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}

export default function Home({ settings, set, go }) {
  const [now, setNow] = useState(() => new Date());
  const [profile, setProfile] = useState(null);
  const [fetch, setFetch] = useState(null);
  useEffect(() => {
    api.profile().then(setProfile, ignore);
    api.sysfetch().then(setFetch, ignore);
    const timer = setInterval(() => setNow(new Date()), 30000);
    return () => clearInterval(timer);
  }, []);
  const home = settings.home ?? {};
  const theme = settings.theme ?? {};
  const name = greetingName(profile, sysfetchLine(fetch, 'title'));
  const uptime = sysfetchLine(fetch, 'Uptime');
  const os = sysfetchLine(fetch, 'OS').replace(/ x86_64$/, '');
  const date = now.toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'long' });
  return (
    <div class="st-home">
      <div class="st-greet">
        <h2>{greeting(now.getHours(), name)}</h2>
        <p class="muted">
          {date} · {clockText(now, !!settings.bar?.clock24h)}
        </p>
      </div>
      <div class="st-home-chips">
        <QuickLookSwitcher small />
        <button type="button" class="st-pill" onClick={() => go('theme')}>
          <i style={{ background: theme.accent }} />
          Theme · {theme.name || 'Custom'}
        </button>
        {uptime && <span class="st-pill">Up {uptime}</span>}
        {os && <span class="st-pill">{os}</span>}
      </div>
      <div class="st-cards">
        {homeCards(settings).map((card) => (
          <div
            key={card.id}
            class={`st-card${card.lit ? ' lit' : ''}${card.action ? ' clickable' : ''}`}
            data-card={card.id}
            onClick={
              card.action
                ? () => (card.action === 'tour' ? api.tutorialReplay().catch(ignore) : go(card.action))
                : undefined
            }
          >
            <div class="st-card-top">
              <b>
                <Icon name={card.icon} size={15} />
                {card.title}
              </b>
              {card.path && <Toggle value={card.lit} onChange={(v) => set(card.path, v)} />}
            </div>
            <p>{card.desc}</p>
            {card.id === 'stars' && card.sliders && (
              <div class="st-card-sliders">
                <label>
                  Speed{' '}
                  <Slider
                    value={home.starsSpeed || 1}
                    min={0.25}
                    max={3}
                    step={0.25}
                    fmt={(v) => `${v}×`}
                    onChange={(v) => set(['home', 'starsSpeed'], v)}
                  />
                </label>
                <label>
                  Amount{' '}
                  <Slider
                    value={home.starsAmount || 7}
                    min={1}
                    max={30}
                    onChange={(v) => set(['home', 'starsAmount'], v)}
                  />
                </label>
              </div>
            )}
          </div>
        ))}
      </div>
    </div>
  );
}
