// Stardust Tycoon: the idle game. The state lives in storage and is written back every 2 s, on
// every purchase and reset, when the page unloads and when the game is left.

import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../../../lib/icons.js';
import { readStore, writeStore } from '../storage.js';
import { formatAmount } from './numbers.js';
import * as ty from './rules/tycoon.js';
import { GameFrame, StatBox } from './shared.js';

const k_key = 'vyre.arcade.tycoon';
const k_sureLabels = { rebirth: 'Sure? Click again to rebirth', prestige: 'Sure? Click again to prestige', restart: 'Sure? Click again' };

const pageHidden = () => globalThis.document?.visibilityState === 'hidden';

function load(now) {
  const s = ty.parseState(readStore(k_key), now) ?? ty.freshState(now);
  const away = ty.payAway(s, now);
  return { s, away: ty.awayNoteShown(away) ? away : null };
}

function ShopRow({ row, s, core, onBuy }) {
  const offer = ty.shopOffer(s, row, core);
  const currency = core ? 'cores' : 'shards';
  return (
    <button type="button" class="tycoon-row" disabled={!offer.canBuy} onClick={onBuy}>
      <Icon name={row.icon} size={20} />
      <span class="grow">
        <b>{row.name}</b> {`${offer.level}/${row.max}`}
        <small>{row.desc}</small>
        {offer.level > 0 ? <small>{`Now ${row.now(offer.level, formatAmount)}`}</small> : null}
      </span>
      <span>
        {offer.atMax ? 'Max' : `${formatAmount(offer.price)} ${currency}`}
        {offer.atMax ? null : <small>{`→ ${row.now(offer.level + 1, formatAmount)}`}</small>}
      </span>
    </button>
  );
}

export default function Tycoon() {
  const [{ s: initial, away: initialAway }] = useState(() => load(Date.now()));
  const state = useRef(initial);
  const [away, setAway] = useState(initialAway);
  const [, setFrame] = useState(0);
  const [tab, setTab] = useState('collectors');
  const [size, setSize] = useState(1);
  const [notes, setNotes] = useState([]);
  const [comet, setComet] = useState(null);
  const [flash, setFlash] = useState(null);
  const [sure, setSure] = useState(null);
  const noteId = useRef(0);
  const s = state.current;

  const save = () => writeStore(k_key, JSON.stringify(state.current));
  const redraw = () => setFrame((n) => n + 1);
  const changed = () => {
    save();
    redraw();
  };

  useEffect(() => {
    let last = Date.now();
    let sinceWrite = 0;
    const id = setInterval(() => {
      const now = Date.now();
      const dt = Math.max(0, (now - last) / 1000);
      last = now;
      ty.tick(state.current, dt, pageHidden());
      state.current.last = now;
      sinceWrite += dt;
      if (sinceWrite >= 2) {
        sinceWrite = 0;
        save();
      }
      redraw();
    }, 100);
    const onUnload = () => {
      state.current.last = Date.now();
      save();
    };
    globalThis.addEventListener('pagehide', onUnload);
    globalThis.addEventListener('beforeunload', onUnload);
    return () => {
      clearInterval(id);
      globalThis.removeEventListener('pagehide', onUnload);
      globalThis.removeEventListener('beforeunload', onUnload);
      onUnload();
    };
  }, []);

  // Comets: one at a time, timed again after each; none cross a hidden page.
  useEffect(() => {
    if (comet) {
      const id = setTimeout(() => setComet(null), 7000);
      return () => clearTimeout(id);
    }
    const id = setTimeout(() => {
      if (!pageHidden()) setComet({ top: 8 + Math.random() * 30, id: Date.now() });
      else setComet(null);
    }, ty.cometDelay(state.current, Math.random) * 1000);
    return () => clearTimeout(id);
  }, [comet]);

  useEffect(() => {
    if (!sure) return undefined;
    const id = setTimeout(() => setSure(null), 3000);
    return () => clearTimeout(id);
  }, [sure]);
  useEffect(() => {
    if (!flash) return undefined;
    const id = setTimeout(() => setFlash(null), 1300);
    return () => clearTimeout(id);
  }, [flash]);

  const addNote = (text, x, y, big) => {
    noteId.current += 1;
    const note = { id: noteId.current, text, x, y, big };
    setNotes((list) => [...list, note].slice(-11));
    setTimeout(() => setNotes((list) => list.filter((n) => n.id !== note.id)), big ? 1400 : 900);
  };
  const tapMoon = (e) => {
    const { amount, lucky } = ty.tap(state.current, Math.random);
    const box = e.currentTarget.parentElement.getBoundingClientRect();
    addNote(lucky ? `Lucky! +${formatAmount(amount)}` : `+${formatAmount(amount)}`, e.clientX - box.left, e.clientY - box.top, lucky);
    redraw();
  };
  const catchComet = () => {
    const value = ty.cometValue(state.current);
    ty.earn(state.current, value);
    addNote(`Comet! +${formatAmount(value)}`, 40, 40, true);
    setComet(null);
    changed();
  };
  const twice = (what, act) => {
    if (sure !== what) {
      setSure(what);
      return;
    }
    setSure(null);
    act();
  };

  const A = ty.income(s);
  const E = ty.globalMultiplier(s);
  const tapV = ty.tapValue(s);
  const auto = ty.autoTaps(s);
  const shards = ty.rebirthShards(s);
  const cores = ty.prestigeCores(s);
  const showPrestige = s.rebirths > 0 || s.prestiges > 0 || s.cores > 0;
  const open = ty.openUpgrades(s);
  const dots = {
    upgrades: open.some((u) => ty.upgradePrice(s, u) <= s.dust),
    rebirth: shards > 0,
    prestige: cores > 0,
  };

  const stats = [
    <StatBox key="r" label="Rank" value={ty.rankOf(s.total)} />,
    <StatBox key="t" label="All-time" value={formatAmount(s.total)} accent />,
    s.rebirths > 0 || s.shards > 0 ? <StatBox key="s" label="Shards" value={formatAmount(s.shards)} /> : null,
    s.prestiges > 0 || s.cores > 0 ? <StatBox key="c" label="Cores" value={formatAmount(s.cores)} /> : null,
  ];
  const restart = {
    label: sure === 'restart' ? k_sureLabels.restart : 'Restart',
    title: 'Wipe everything, including shards and cores',
    onClick: () =>
      twice('restart', () => {
        state.current = ty.freshState(Date.now());
        setTab('collectors');
        changed();
      }),
  };

  const collectors = () => {
    const firstHidden = ty.k_collectors.findIndex((_, t) => !ty.collectorShown(s, t));
    return (
      <>
        <div class="tycoon-tabs">
          {[
            [1, '×1'],
            [10, '×10'],
            ['max', 'Max'],
          ].map(([v, label]) => (
            <button type="button" key={label} class={size === v ? 'chip on' : 'chip'} onClick={() => setSize(v)}>
              {label}
            </button>
          ))}
        </div>
        <button
          type="button"
          class="tycoon-row"
          disabled={ty.netPrice(s) > s.dust}
          onClick={() => {
            if (ty.buyNet(state.current)) changed();
          }}
        >
          <Icon name="plus" size={20} />
          <span class="grow">
            <b>Bigger net</b>
            <small>{`Level ${s.click + 1} · doubles every tap`}</small>
          </span>
          <span>{formatAmount(ty.netPrice(s))}</span>
        </button>
        <div class="tycoon-list">
          {ty.k_collectors.map((col, t) => {
            if (!ty.collectorShown(s, t)) return null;
            const offer = ty.buyOffer(s, t, size);
            const mult = ty.collectorMultiplier(s, t);
            const own = ty.collectorIncome(s, t);
            const share = A > 0 ? (own / A) * 100 : 0;
            const each = col.rate * mult * E;
            return (
              <button
                type="button"
                key={col.name}
                class="tycoon-row"
                data-collector={t}
                disabled={!offer.affordable}
                onClick={() => {
                  if (ty.buyCollector(state.current, t, size)) changed();
                }}
              >
                <Icon name={col.icon} size={20} />
                <span class="grow">
                  <b>{col.name}</b> {s.owned[t]} {mult > 1 ? `×${formatAmount(mult)}` : ''}
                  <small>
                    {s.owned[t] > 0
                      ? `${formatAmount(own)}/s · ${share < 1 ? 'under 1' : Math.round(share)}% of your income`
                      : `${col.note} ${formatAmount(each)}/s each`}
                  </small>
                </span>
                <span>
                  {formatAmount(offer.price)}
                  <small>{size === 1 ? `+${formatAmount(each)}/s` : `buy ${offer.count}`}</small>
                </span>
              </button>
            );
          })}
          {firstHidden >= 0 ? (
            <div class="tycoon-row" aria-disabled="true">
              <span class="grow">
                <b>???</b>
                <small>Keep collecting to discover it.</small>
              </span>
            </div>
          ) : null}
        </div>
      </>
    );
  };

  const upgrades = () => (
    <>
      <div class="tycoon-row">
        <span class="grow">
          <b>Upgrades for this run</b>
          <small>{`${s.bought.length} of 94 bought`}</small>
        </span>
        <button
          type="button"
          class="btn"
          disabled={!dots.upgrades}
          onClick={() => {
            if (ty.buyAllUpgrades(state.current)) changed();
          }}
        >
          Buy all I can
        </button>
      </div>
      <div class="tycoon-list">
        {open.length === 0 ? <p class="muted">Nothing to buy right now. Own more collectors or collect more stardust to unlock the next ones.</p> : null}
        {open.map((u) => (
          <button
            type="button"
            key={u.id}
            class="tycoon-row"
            disabled={ty.upgradePrice(s, u) > s.dust}
            onClick={() => {
              if (ty.buyUpgrade(state.current, u)) changed();
            }}
          >
            <Icon name={u.icon} size={20} />
            <span class="grow">
              <b>{u.name}</b>
              <small>{ty.upgradeText(s, u)}</small>
            </span>
            <span>{formatAmount(ty.upgradePrice(s, u))}</span>
          </button>
        ))}
        <p class="muted">Coming up</p>
        {ty.comingUpgrades(s).map((u) => (
          <div key={u.id} class="tycoon-row" aria-disabled="true">
            <Icon name={u.icon} size={20} />
            <span class="grow">
              <b>{u.name}</b>
              <small>{ty.upgradeCondition(u, formatAmount)}</small>
            </span>
          </div>
        ))}
      </div>
    </>
  );

  const rebirthTab = () => {
    const have = Math.max(0, shards - 2 * ty.pupLevel(s, 'harvest'));
    const from = have > 0 ? ty.runForShards(s, have) : 0;
    const to = ty.runForShards(s, have + 1);
    const progress = Math.min(1, Math.max(0, (s.run - from) / (to - from || 1)));
    return (
      <>
        <div class="tycoon-row">
          <span class="grow">
            <b>Rebirth</b>
            <small>Start the run again: stardust, collectors, upgrades and your net are reset. In return you get Moon shards, and everything you buy with them stays.</small>
          </span>
        </div>
        <div class="tycoon-bar">
          <span style={{ width: `${progress * 100}%` }} />
        </div>
        <small class="muted">{`${formatAmount(s.run)} stardust this run · next shard at ${formatAmount(to)}`}</small>
        <button
          type="button"
          class="btn primary"
          disabled={shards < 1}
          onClick={() =>
            twice('rebirth', () => {
              if (ty.rebirth(state.current)) {
                setFlash('Reborn');
                changed();
              }
            })
          }
        >
          {shards < 1 ? `Collect ${formatAmount(ty.runForShards(s, 1))} stardust in one run to rebirth` : sure === 'rebirth' ? k_sureLabels.rebirth : `Rebirth for +${shards}`}
        </button>
        <p>
          <b>Shard shop</b> <span class="muted">{`${formatAmount(s.shards)} shards`}</span>
        </p>
        <div class="tycoon-list">
          {ty.k_shardShop.map((row) => (
            <ShopRow key={row.id} row={row} s={s} core={false} onBuy={() => ty.buyShop(state.current, row, false) && changed()} />
          ))}
        </div>
      </>
    );
  };

  const prestigeTab = () => (
    <>
      <div class="tycoon-row">
        <span class="grow">
          <b>Prestige</b>
          <small>The big reset: the run, your Moon shards and the whole shard shop go too. In return you get Nova cores for the strongest rewards, kept forever.</small>
        </span>
      </div>
      <div class="tycoon-bar">
        <span style={{ width: `${Math.min(100, (s.shardsEarned / ty.nextCoreAt(s)) * 100)}%` }} />
      </div>
      <small class="muted">{`${formatAmount(s.shardsEarned)} shards earned since your last prestige · next core at ${formatAmount(ty.nextCoreAt(s))}`}</small>
      <button
        type="button"
        class="btn primary"
        disabled={cores < 1}
        onClick={() =>
          twice('prestige', () => {
            if (ty.prestige(state.current)) {
              setFlash('Prestige!');
              setTab('prestige');
              changed();
            }
          })
        }
      >
        {cores < 1 ? 'Earn 150 Moon shards to prestige' : sure === 'prestige' ? k_sureLabels.prestige : `Prestige for +${cores}`}
      </button>
      <p>
        <b>Core shop</b> <span class="muted">{`${formatAmount(s.cores)} cores`}</span>
      </p>
      <div class="tycoon-list">
        {ty.k_coreShop.map((row) => (
          <ShopRow key={row.id} row={row} s={s} core onBuy={() => ty.buyShop(state.current, row, true) && changed()} />
        ))}
      </div>
    </>
  );

  const tabs = [
    ['collectors', 'Collectors'],
    ['upgrades', 'Upgrades'],
    ['rebirth', 'Rebirth'],
    ...(showPrestige ? [['prestige', 'Prestige']] : []),
  ];
  const shownTab = tab === 'prestige' && !showPrestige ? 'collectors' : tab;
  return (
    <GameFrame
      title="Stardust Tycoon"
      stats={stats}
      actions={[restart]}
      hint="Tap the moon · collectors keep earning while Settings is closed · catch comets · Upgrades for this run, Rebirth for Moon shards, Prestige for Nova cores"
    >
      <div class="tycoon">
        <div class="tycoon-sky">
          <div class="tycoon-dust" data-dust={s.dust}>
            {formatAmount(s.dust)}
          </div>
          <div>stardust</div>
          <div class="muted">
            {`${formatAmount(A + auto * tapV)} / s`}
            {E > 1 ? ` ×${formatAmount(E)}` : ''}
          </div>
          <button type="button" class="tycoon-moon" aria-label="Moon" onClick={tapMoon} />
          <div>
            {`${formatAmount(tapV)} per tap`}
            {auto ? ` · auto ${auto}/s` : ''}
          </div>
          {notes.map((n) => (
            <span key={n.id} class={n.big ? 'tycoon-note big' : 'tycoon-note'} style={{ left: `${n.x}px`, top: `${n.y}px` }}>
              {n.text}
            </span>
          ))}
          {comet ? (
            <button type="button" key={comet.id} class="tycoon-comet" aria-label="Comet" style={{ top: `${comet.top}%` }} onClick={catchComet}>
              ☄
            </button>
          ) : null}
          {flash ? <div class="tycoon-flash">{flash}</div> : null}
          {away ? (
            <div class="tycoon-away" role="status">
              <p>
                {`While you were away (${ty.awayText(away.secs)}${away.capped ? `, ${away.capHours}h max` : ''}) your collectors gathered ${formatAmount(away.paid)} stardust.`}
              </p>
              <button type="button" class="btn primary" onClick={() => setAway(null)}>
                Nice
              </button>
            </div>
          ) : null}
        </div>
        <div class="tycoon-panel">
          <div class="tycoon-tabs" role="tablist">
            {tabs.map(([id, label]) => (
              <button type="button" role="tab" key={id} aria-selected={shownTab === id ? 'true' : 'false'} class={`chip${shownTab === id ? ' on' : ''}${dots[id] ? ' dot' : ''}`} onClick={() => setTab(id)}>
                {label}
              </button>
            ))}
          </div>
          {shownTab === 'collectors' ? collectors() : shownTab === 'upgrades' ? upgrades() : shownTab === 'rebirth' ? rebirthTab() : prestigeTab()}
        </div>
      </div>
    </GameFrame>
  );
}
