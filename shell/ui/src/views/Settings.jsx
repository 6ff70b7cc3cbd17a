// The settings window: title bar with the save status, sidebar (user, search, pages, footer),
// page header with section chips, and the page's sections, each loaded by name.

import { Component } from 'preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { api, closeWindow, minimiseWindow, startDragging } from '../lib/api.js';
import { Icon } from '../lib/icons.js';
import { offersUpdate } from '../lib/updateCard.js';
import { replayEntrance, useSlidePill } from '../lib/motion.js';
import { Section } from '../lib/ui.js';
import { useEditableSettings } from '../lib/useEditableSettings.js';
import { subscribe } from '../lib/useSettings.js';
import { Backdrop } from './settings/Backdrop.jsx';
import { Footer } from './settings/Footer.jsx';
import { Search } from './settings/Search.jsx';
import { direction, findPlace, k_groups, pageById, resolvePage, visiblePages } from './settings/pages.js';
import { emptyPageText, loadPage } from './settings/sections.js';
import { escapeHides, pageSections, shortEdition, statusView } from './settings/frameModel.js';
import { ARCADE_EVENT, arcadeUnlocked } from './settings/storage.js';

const ignore = () => {};

function useArcade() {
  const [on, setOn] = useState(arcadeUnlocked);
  useEffect(() => {
    const read = () => setOn(arcadeUnlocked());
    window.addEventListener(ARCADE_EVENT, read);
    return () => window.removeEventListener(ARCADE_EVENT, read);
  }, []);
  return on;
}

export default function Settings() {
  const { settings, status, set, setMany, update, refresh } = useEditableSettings();
  const arcade = useArcade();
  const [nav, setNav] = useState({ page: 'home', dir: 'down', target: '', serial: 0 });
  const [newer, setNewer] = useState(false);
  const [user, setUser] = useState(null);
  const root = useRef(null);

  const go = useCallback((requested, text = '') => {
    setNav((now) => {
      // The stored flag, not the rendered one: an unlock navigates before the page re-renders.
      const id = resolvePage(requested, arcadeUnlocked());
      return { page: id, dir: direction(now.page, id), target: text || '', serial: now.serial + 1 };
    });
  }, []);

  useEffect(() => {
    api.takePendingTab().then((tab) => typeof tab === 'string' && tab && go(tab), ignore);
    const stopTab = subscribe('settings://tab', (tab) => typeof tab === 'string' && go(tab));
    api.updateStatus().then((s) => setNewer(offersUpdate(s)), ignore);
    const stopUpdate = subscribe('update://available', (s) => setNewer(offersUpdate(s)));
    const readUser = () => api.controlState().then(setUser, ignore);
    readUser();
    const stopAccount = subscribe('account://changed', readUser);
    return () => {
      stopTab();
      stopUpdate();
      stopAccount();
    };
  }, [go]);

  // Locking the arcade while it is shown leaves it.
  useEffect(() => {
    if (!arcade && nav.page === 'arcade') go('home');
  }, [arcade, nav.page]);

  useEffect(() => {
    const onKey = (e) => {
      if (e.defaultPrevented) return;
      if ((e.ctrlKey || e.metaKey) && (e.key === 'k' || e.key === 'K')) {
        e.preventDefault();
        const box = document.querySelector('.st-search input');
        box?.focus();
        box?.select();
      } else if (e.key === 'Escape' && escapeHides(document)) {
        api.settingsHide().catch(ignore);
      }
    };
    const onVisible = () => document.visibilityState === 'visible' && replayEntrance(root.current);
    window.addEventListener('keydown', onKey);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, []);

  if (!settings) return <div class="st-loading">Loading…</div>;
  const page = pageById(nav.page) ?? pageById('home');
  const props = { settings, set, setMany, update, refresh, status, go };
  return (
    <div class="st" ref={root} data-reopen="a">
      <Backdrop settings={settings} />
      <TitleBar status={status} />
      <div class="st-body">
        <Sidebar
          settings={settings}
          set={set}
          refresh={refresh}
          page={page.id}
          arcade={arcade}
          newer={newer}
          user={user}
          go={go}
        />
        <PageView key={page.id} page={page} nav={nav} props={props} />
      </div>
    </div>
  );
}

function TitleBar({ status }) {
  const shown = statusView(status);
  return (
    <header class="st-title">
      <div class="st-drag" onMouseDown={(e) => e.button === 0 && startDragging().catch(ignore)}>
        <Icon name="moon" size={14} />
        <span class="st-brand"> vyreshell </span>
        <span class="muted">settings</span>
        {shown && (
          <span class={`st-status ${shown.kind}`}>
            {shown.kind !== 'error' && <i class="st-dot" />}
            {shown.text}
          </span>
        )}
      </div>
      <button type="button" class="st-winbtn" title="Minimise" aria-label="Minimise" onClick={() => minimiseWindow().catch(ignore)}>
        <Icon name="minus" size={14} />
      </button>
      <button type="button" class="st-winbtn close" title="Close" aria-label="Close" onClick={() => closeWindow().catch(ignore)}>
        <Icon name="close" size={14} />
      </button>
    </header>
  );
}

function Sidebar({ settings, set, refresh, page, arcade, newer, user, go }) {
  const list = useRef(null);
  const pill = useSlidePill(list, '.st-nav-item.on', [page, arcade], 'y');
  const pages = visiblePages(arcade);
  return (
    <aside class="st-side">
      <div class="st-user">
        {user?.avatar ? <img class="st-avatar" src={user.avatar} alt="" /> : <span class="st-avatar"><Icon name="user" size={16} /></span>}
        <div class="st-user-text">
          <b>{user?.user ?? ''}</b>
          <small class="muted">{shortEdition(user?.os)}</small>
        </div>
        {newer && (
          <button type="button" class="btn small primary" title="An update is ready" onClick={() => go('updates')}>
            Update
          </button>
        )}
      </div>
      <Search arcade={arcade} go={go} />
      <nav class="st-nav" ref={list}>
        <span class="st-nav-pill" style={pill} />
        {k_groups.map((group) => {
          const members = pages.filter((p) => p.group === group);
          if (!members.length) return null;
          return (
            <div class="st-nav-group" key={group || 'first'}>
              {group && <div class="st-nav-head muted">{group}</div>}
              {members.map((p) => (
                <button
                  type="button"
                  key={p.id}
                  data-page={p.id}
                  class={p.id === page ? 'st-nav-item on' : 'st-nav-item'}
                  onClick={() => go(p.id)}
                >
                  <Icon name={p.icon} size={15} />
                  <span>{p.label}</span>
                  {p.id === 'updates' && newer && <i class="st-nav-dot" title="An update is available" />}
                </button>
              ))}
            </div>
          );
        })}
      </nav>
      <Footer settings={settings} set={set} refresh={refresh} go={go} />
    </aside>
  );
}

class PageGuard extends Component {
  constructor() {
    super();
    this.state = { error: null };
  }

  static getDerivedStateFromError(error) {
    return { error };
  }

  componentDidCatch(error) {
    this.setState({ error });
  }

  render({ children }, { error }) {
    if (!error) return children;
    return (
      <Section title="This page hit a problem">
        <p>The rest of Settings still works. Try another page and come back.</p>
        <pre class="mono st-crash">{String(error?.message ?? error)}</pre>
      </Section>
    );
  }
}

const sectionDesc = (module, props) => (typeof module.desc === 'function' ? module.desc(props) : module.desc);

function PageView({ page, nav, props }) {
  const main = useRef(null);
  const chipRow = useRef(null);
  const [parts, setParts] = useState(null);
  const [chips, setChips] = useState([]);
  const [current, setCurrent] = useState(0);
  const [stuck, setStuck] = useState(false);

  useEffect(() => {
    let live = true;
    loadPage(page).then((list) => live && setParts(list));
    return () => {
      live = false;
    };
  }, [page.id]);

  // Chips and the search target once the page's sections are on screen.
  useEffect(() => {
    if (!parts) return undefined;
    main.current?.scrollTo?.(0, 0);
    const collect = () => {
      const titles = pageSections(main.current).map((s) => s.getAttribute('data-title'));
      setChips((old) => (titles.length < 2 ? (old.length ? [] : old) : titles.join('\n') === old.join('\n') ? old : titles));
    };
    const timers = [setTimeout(collect, 60)];
    if (nav.target) timers.push(setTimeout(() => showPlace(main.current, nav.target), 380));
    // A section that hides or shows itself later (once its data is in) changes the chip row.
    const watch = new MutationObserver(collect);
    const box = main.current?.querySelector('.st-page');
    if (box) watch.observe(box, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
    return () => {
      timers.forEach(clearTimeout);
      watch.disconnect();
    };
  }, [parts, nav.serial]);

  useEffect(() => {
    const box = main.current;
    if (!box || chips.length < 2) return undefined;
    let frame = 0;
    const onScroll = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const row = chipRow.current;
        const top = box.getBoundingClientRect().top;
        const rowHeight = row ? row.offsetHeight : 0;
        const sections = pageSections(box);
        let at = 0;
        if (box.scrollTop + box.clientHeight >= box.scrollHeight - 4) at = sections.length - 1;
        else {
          sections.forEach((s, i) => {
            if (s.getBoundingClientRect().top <= top + rowHeight + 24) at = i;
          });
        }
        setCurrent(at);
        // The row sits at the top once the header it follows has scrolled past the top.
        const head = box.querySelector('.st-head');
        setStuck(!!row && !!head && head.getBoundingClientRect().bottom <= top + 1 && box.scrollTop > 40);
      });
    };
    box.addEventListener('scroll', onScroll);
    return () => {
      box.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
    };
  }, [chips]);

  useEffect(() => {
    if (!stuck) return;
    const row = chipRow.current;
    const chip = row?.querySelectorAll('.st-chip')[current];
    if (!row || !chip) return;
    const left = chip.offsetLeft - 8;
    const right = chip.offsetLeft + chip.offsetWidth + 8;
    if (left < row.scrollLeft) row.scrollLeft = left;
    else if (right > row.scrollLeft + row.clientWidth) row.scrollLeft = right - row.clientWidth;
  }, [current, stuck]);

  const scrollToSection = (title) => {
    const el = pageSections(main.current).find((s) => s.getAttribute('data-title') === title);
    el?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  };

  return (
    <main class={`st-main enter-${nav.dir}`} ref={main}>
      <header class="st-head">
        <span class="st-head-icon"><Icon name={page.icon} size={22} /></span>
        <div>
          <small class="muted st-crumb">{page.group || 'Vyreshell'}</small>
          <h1>{page.label}</h1>
          <p class="muted">{page.desc}</p>
        </div>
      </header>
      {chips.length >= 2 && (
        <div class={stuck ? 'st-chips stuck' : 'st-chips'} ref={chipRow} aria-label={`${page.label} sections`}>
          {stuck && (
            <span class="st-chips-page">
              <Icon name={page.icon} size={13} /> {page.label}
            </span>
          )}
          {chips.map((title, i) => (
            <button type="button" key={title} class={i === current ? 'st-chip on' : 'st-chip'} onClick={() => scrollToSection(title)}>
              {title}
            </button>
          ))}
        </div>
      )}
      <div class="st-page" data-page={page.id}>
        <PageGuard>
          {parts && !parts.length && <p class="muted st-missing">{emptyPageText(page)}</p>}
          {parts &&
            parts.map((part) => {
              const Body = part.module.default;
              if (!part.title) {
                return (
                  <div class="st-part" key={part.name}>
                    <Body {...props} />
                  </div>
                );
              }
              const Actions = part.module.Actions;
              return (
                <Section key={part.name} title={part.title} desc={sectionDesc(part.module, props)} actions={Actions ? <Actions {...props} /> : null}>
                  <Body {...props} />
                </Section>
              );
            })}
        </PageGuard>
      </div>
    </main>
  );
}

// Scrolls the searched place into the middle of the view and flashes it.
function showPlace(box, target) {
  if (!box) return;
  const elements = [...box.querySelectorAll('.st-page .section, .st-page .row')];
  const places = elements.map((el) =>
    el.classList.contains('section')
      ? { kind: 'section', text: el.querySelector('.section-head h2')?.textContent ?? '' }
      : { kind: 'row', text: el.querySelector('.row-label')?.textContent ?? '' },
  );
  const at = findPlace(places, target);
  if (at < 0) return;
  const el = elements[at];
  el.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
  el.classList.remove('st-flash');
  void el.offsetWidth;
  el.classList.add('st-flash');
}

