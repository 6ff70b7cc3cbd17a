// Every settings page and section as a new user opens them: none shows the "not available yet"
// line, none is empty, each page's chips are the sections it shows, a chip stops its section below
// the chip row, the Quick looks menu wears the page's font, the About page fills from the
// stand-in, and the avatar face and the media glyphs draw.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { evaluate, openSeededShell, screenshot, waitFor } from './harness.mjs';

const k_wait = { timeout: 60000 };

// What is wrong with the page on screen, as texts; empty when it draws whole.
const pageFaults = `(() => {
  const page = document.querySelector('.st-page');
  const faults = [];
  if (/not available yet/i.test(page.textContent)) faults.push('says "not available yet"');
  const parts = [...page.querySelectorAll('.section, .st-part')].filter((e) => !e.closest('[hidden]'));
  if (!parts.length) faults.push('is empty');
  const drawn = (e) => e.textContent.trim() !== '' || !!e.querySelector('input, button, select, textarea, canvas, img, svg, video');
  for (const s of page.querySelectorAll('.section[data-title]')) {
    if (s.closest('[hidden]')) continue;
    const body = [...s.children].filter((c) => !c.classList.contains('section-head'));
    if (!body.some(drawn)) faults.push('section "' + s.dataset.title + '" is empty');
  }
  const shown = [...page.querySelectorAll('.section[data-title]')]
    .filter((s) => !s.closest('[hidden]') && !s.parentElement.closest('.section'))
    .map((s) => s.dataset.title);
  const chips = [...document.querySelectorAll('.st-chips .st-chip')].map((c) => c.textContent);
  if (chips.length && chips.join('|') !== shown.join('|')) faults.push('chips ' + chips.join('|') + ' for sections ' + shown.join('|'));
  return faults;
})()`;

test('every settings page and section draws, and the About page fills from the stand-in', async (t) => {
  const { open, call, login } = await openSeededShell(t);
  await call(login, `openSettings('home')`);
  const page = await open('settings');
  await waitFor(() => evaluate(page, `!!document.querySelector('.st-head h1')`), { ...k_wait, what: 'the settings frame' });
  const pages = await evaluate(page, `[...document.querySelectorAll('.st-nav-item')].map((b) => [b.dataset.page, b.textContent.trim()])`);
  assert.ok(pages.length >= 17, 'the sidebar lists the pages');

  const faults = [];
  for (const [id, label] of pages) {
    await evaluate(page, `document.querySelector('.st-nav-item[data-page=${id}]').click(), true`);
    await waitFor(() => evaluate(page, `document.querySelector('.st-head h1')?.textContent === ${JSON.stringify(label)}
      && document.querySelector('.st-page').children.length > 0`), { ...k_wait, what: `the page ${label}` });
    // Sections fill as their answers come in; a page is at fault only if it stays so.
    const seen = await waitFor(async () => {
      const list = await evaluate(page, pageFaults);
      return list.length ? false : list;
    }, { timeout: 15000, what: label }).catch(() => evaluate(page, pageFaults));
    if (seen.length) faults.push(`${label}: ${seen.join('; ')}`);
  }
  assert.deepEqual(faults, []);

  // A chip scrolls its section to just below the sticky chip row, not under it.
  await evaluate(page, `document.querySelector('.st-nav-item[data-page=style]').click(), true`);
  await waitFor(() => evaluate(page, `document.querySelectorAll('.st-chips .st-chip').length > 4`), { ...k_wait, what: 'the chips' });
  await evaluate(page, `[...document.querySelectorAll('.st-chip')].find((c) => c.textContent === 'Motion').click(), true`);
  let last = -1;
  await waitFor(async () => {
    const top = await evaluate(page, `document.querySelector('.st-main').scrollTop`);
    const still = top > 0 && top === last;
    last = top;
    return still;
  }, { ...k_wait, interval: 300, what: 'the scroll to settle' });
  const gap = await evaluate(page, `document.querySelector('.section[data-title=Motion]').getBoundingClientRect().top
    - document.querySelector('.st-chips').getBoundingClientRect().bottom`);
  assert.ok(gap >= 0, `the Motion section starts ${gap}px below the chip row`);

  // The Photo background's grid: the built-in photos' addresses, the names in the page's font, and
  // no broken-picture box where a photo cannot be fetched.
  await evaluate(page, `(document.querySelector('[data-mode=photo]').click(), true)`);
  await waitFor(() => evaluate(page, `document.querySelectorAll('.st-photo img').length >= 20`), { ...k_wait, what: 'the photo grid' });
  await evaluate(page, `(document.querySelector('.st-photo-grid').scrollIntoView(), true)`);
  await waitFor(() => evaluate(page, `[...document.querySelectorAll('.st-photo img')].every((i) => i.complete)`), { ...k_wait, what: 'the photos settled' });
  const grid = await evaluate(page, `(() => {
    const imgs = [...document.querySelectorAll('.st-photo img')];
    return {
      bad: imgs.map((i) => i.src).filter((src) => !/^https:\\/\\/images\\.unsplash\\.com\\/photo-\\d+-[0-9a-f]+\\?/.test(src)),
      broken: imgs.filter((i) => i.naturalWidth === 0 && getComputedStyle(i).visibility !== 'hidden').length,
      font: getComputedStyle(document.querySelector('.st-photo span')).fontFamily === getComputedStyle(document.querySelector('.st-page')).fontFamily,
    };
  })()`);
  assert.deepEqual(grid, { bad: [], broken: 0, font: true });
  await screenshot(page, 'settings-photo-grid.png');
  await evaluate(page, `(document.querySelector('[data-mode=glow]').click(), true)`);

  // The Quick looks menu's items use the page's font, not the engine's default.
  await evaluate(page, `document.querySelector('.st-nav-item[data-page=home]').click(), true`);
  await waitFor(() => evaluate(page, `(() => {
    const pill = [...document.querySelectorAll('.lk-switch .st-pill')].find((b) => b.textContent.includes('Quick looks'));
    if (pill && !document.querySelector('.lk-switch-menu')) pill.click();
    return !!document.querySelector('.lk-switch-item');
  })()`), { ...k_wait, what: 'the Quick looks menu' });
  const fonts = await evaluate(page, `[getComputedStyle(document.querySelector('.lk-switch-item')).fontFamily,
    getComputedStyle(document.querySelector('.st-page')).fontFamily]`);
  assert.equal(fonts[0], fonts[1]);

  // The avatar face and the media buttons draw as glyphs, not as the empty box of a missing one.
  const boxed = await evaluate(page, `(() => {
    const draw = (text) => {
      const c = document.createElement('canvas');
      c.width = 48;
      c.height = 48;
      const g = c.getContext('2d');
      g.font = '32px ' + getComputedStyle(document.body).fontFamily;
      g.fillText(text, 4, 38);
      return Array.from(g.getImageData(0, 0, 48, 48).data).join();
    };
    const missing = draw('\\u{10FFFD}');
    return ['🙂', '⏮', '⏸', '⏭'].filter((glyph) => draw(glyph) === missing);
  })()`);
  assert.deepEqual(boxed, [], 'glyphs that draw as a missing box');

  // About this PC: the system card, the version and the report from the stand-in's machine.
  await evaluate(page, `document.querySelector('.st-nav-item[data-page=about]').click(), true`);
  await waitFor(() => evaluate(page, `!!document.querySelector('.about-line') && !!document.querySelector('.about-fact')
    && !!document.querySelector('.about-log')`), { ...k_wait, what: 'the About page filled' });
  const about = await evaluate(page, `({
    lines: [...document.querySelectorAll('.about-line')].map((e) => e.textContent),
    facts: Object.fromEntries([...document.querySelectorAll('.about-fact')].map((e) => [e.querySelector('dt').textContent, e.querySelector('dd').textContent])),
    log: document.querySelector('.about-log').textContent,
  })`);
  assert.ok(about.lines.includes('Shell: Vyreshell 0.3.20'), about.lines.join('\n'));
  assert.ok(about.lines.some((l) => l.startsWith('OS: Windows')), about.lines.join('\n'));
  assert.equal(about.facts.Vyreshell, '0.3.20');
  assert.match(about.facts.Screen, /^\d+x\d+ @ \d+%$/);
  assert.ok(about.log.trim().length > 0, 'the log has lines');
  await screenshot(page, 'settings-about.png');
});
