// The settings window's Lighting tab and its footer switch end to end: the tab by SignalRGB's
// state (installed and closed, then running with its free interface), a preset reaching the
// stand-in launcher, and the footer's switch turning the lights off and back.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { test } from 'node:test';
import { evaluate, openSeededShell, screenshot, sim, waitFor, within } from './harness.mjs';

const k_solid = `<head>
<meta property="color" label="Colour" type="color" default="#ff0000">
<meta property="breathe" label="Breathe" type="boolean" default="false">
<meta property="speed" label="Speed" type="number" min="0" max="100" default="20">
</head>`;

function localFolder(root) {
  const users = join(root, 'Users');
  const user = readdirSync(users).find((u) => readdirSync(join(users, u)).includes('AppData'));
  return join(users, user, 'AppData', 'Local');
}

// The launcher, one built-in effect and the lighting interface of the free edition on its port.
async function installSignalRgb(t, root) {
  const engine = join(localFolder(root), 'VortxEngine');
  const effects = join(engine, 'app-2.4.9', 'Signal-x64', 'Effects');
  mkdirSync(effects, { recursive: true });
  copyFileSync('/bin/true', join(engine, 'SignalRgbLauncher.exe'));
  chmodSync(join(engine, 'SignalRgbLauncher.exe'), 0o755);
  writeFileSync(join(effects, 'Solid Color.html'), k_solid);
  const server = createServer((req, res) => {
    res.writeHead(403);
    res.end('forbidden');
  });
  await within(new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(16038, '127.0.0.1', resolve);
  }), 10000, 'the lighting interface listening');
  t.after(() => new Promise((resolve) => server.close(resolve)));
}

const launchArgs = (root) =>
  sim(root, 'launches')
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l))
    .filter((l) => String(l.exe ?? '').includes('SignalRgbLauncher'))
    .map((l) => l.args?.[0] ?? '');

const sectionText = (page, title) =>
  evaluate(page, `document.querySelector('.section[data-title="${title}"]')?.textContent ?? ''`);
const rgbSwitch = (page) =>
  evaluate(page, `(() => {
    const b = [...document.querySelectorAll('.st-q')].find((q) => q.textContent.trim() === 'RGB');
    return { disabled: b.disabled, lit: b.classList.contains('on'), title: b.title };
  })()`);

async function showLighting(page) {
  await evaluate(page, `document.querySelector('.st-nav-item[data-page=home]').click(), true`);
  await waitFor(() => evaluate(page, `document.querySelector('.st-head h1')?.textContent === 'Home'`), { what: 'Home' });
  await evaluate(page, `document.querySelector('.st-nav-item[data-page=lighting]').click(), true`);
  await waitFor(() => evaluate(page, `!!document.querySelector('.rgb-grid .rgb-card')`), { what: 'the effect cards' });
}

test('the Lighting tab by SignalRGB state, a preset, and the footer switch off and back', async (t) => {
  const s = await openSeededShell(t);
  await installSignalRgb(t, s.root);
  await s.call(s.login, `openSettings('lighting')`);
  const page = await s.open('settings');
  await waitFor(() => evaluate(page, `!!document.querySelector('.rgb-grid .rgb-card')`), { what: 'the effect cards' });
  await waitFor(async () => (await sectionText(page, 'RGB lighting')).includes("SignalRGB isn't running"), {
    what: 'the not-running notice',
  });
  assert.deepEqual(
    await evaluate(page, `[...document.querySelectorAll('.rgb-preset')].map((b) => b.disabled)`),
    Array(16).fill(true),
  );
  assert.equal(await evaluate(page, `[...document.querySelectorAll('.rgb-status .btn')][0].disabled`), false);
  assert.deepEqual(await rgbSwitch(page), { disabled: true, lit: false, title: "SignalRGB isn't running" });
  await screenshot(page, 'lighting-closed.png');

  sim(s.root, 'start-process', 'C:\\Program Files\\WhirlwindFX\\SignalRgb\\SignalRgb.exe');
  await showLighting(page);
  await waitFor(async () => (await sectionText(page, 'RGB lighting')).includes('Free version'), { what: 'the free chips' });
  assert.match(await sectionText(page, 'RGB lighting'), /SignalRGB running/);

  await evaluate(page, `[...document.querySelectorAll('.rgb-preset')].find((b) => b.textContent.startsWith('Sakura')).click(), true`);
  await waitFor(async () => (await sectionText(page, 'RGB lighting')).includes('"Sakura" sent to SignalRGB.'), {
    what: 'the sent message',
  });
  const sakura = '--url=signalrgb://effect/apply/Solid%20Color?breathe=true&color=%23f5a9c4&speed=30&-silentlaunch-';
  assert.deepEqual(launchArgs(s.root), [sakura]);
  await screenshot(page, 'lighting-running.png');
  await evaluate(page, `document.querySelector('.section[data-title="Presets"]').scrollIntoView(), true`);
  await screenshot(page, 'lighting-presets.png');
  await evaluate(page, `document.querySelector('.section[data-title="All effects"]').scrollIntoView(), true`);
  await screenshot(page, 'lighting-effects.png');

  // The footer asks for SignalRGB's state when the window opens: the page is loaded afresh.
  await evaluate(page, `location.reload(), true`);
  await waitFor(() => evaluate(page, `!!document.querySelector('.st-foot .st-q')`), { what: 'the footer again' });
  await waitFor(async () => (await rgbSwitch(page)).lit === true, { what: 'the lit switch' });
  await evaluate(page, `[...document.querySelectorAll('.st-q')].find((q) => q.textContent.trim() === 'RGB').click(), true`);
  await waitFor(() => launchArgs(s.root).length === 2, { what: 'the lights going off' });
  assert.equal(launchArgs(s.root)[1], '--url=signalrgb://effect/apply/Solid%20Color?breathe=false&color=%23000000&-silentlaunch-');
  await waitFor(async () => (await rgbSwitch(page)).lit === false, { what: 'the unlit switch' });
  assert.equal(s.settingsFile().rgbParams.color, '#000000');

  await evaluate(page, `[...document.querySelectorAll('.st-q')].find((q) => q.textContent.trim() === 'RGB').click(), true`);
  await waitFor(() => launchArgs(s.root).length === 3, { what: 'the lights back' });
  assert.equal(launchArgs(s.root)[2], sakura);
  await waitFor(async () => (await rgbSwitch(page)).lit === true, { what: 'the lit switch again' });
});
