// The bridge of the real shell as a page sees it: events that carry a record keep its member
// order, and arguments no page would send are refused without harm to the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { freePort, freshRoot, startProgram, pageTarget, connect, evaluate, waitFor, cleanup } from './harness.mjs';

// The settings record's members in the order they are declared and written.
const k_settings_keys = [
  'theme', 'bar', 'launcher', 'wm', 'dock', 'wallpaper', 'startWithWindows', 'games', 'weather',
  'motion', 'widgets', 'eq', 'loginLayout', 'home', 'widgetLayout', 'buddy', 'start',
  'lockFollowsLook', 'sounds', 'rgbLast', 'rgbParams', 'weLast', 'whatsNewSeen', 'termsAccepted',
  'tutorialDone', 'liveBrowser', 'cursorsStatic', 'cursor', 'autoLook', 'starredLooks', 'note',
  'countdown', 'manualUpdates', 'activeLook', 'builtinLayouts',
];

// The framework's page bridge, evaluated inside the page, so a test can also send what the
// module's own invoke never would (argument text it did not write itself).
const k_bridge = readFileSync(new URL('../../framework/js/bridge.js', import.meta.url), 'utf8')
  .replace(/^export /gm, '');

async function shellPage(t) {
  const root = freshRoot();
  const port = await freePort();
  const shell = startProgram('vyreshell', { root, port });
  t.after(() => {
    shell.kill('SIGKILL');
    cleanup(root);
  });
  const page = await connect(port, await pageTarget(port, (url) => url.startsWith('vyre://localhost/')));
  t.after(() => page.close());
  await waitFor(() => evaluate(page, `document.readyState === 'complete'`), { what: 'page load' });
  return { shell, page };
}

test('settings://changed reaches the page with the record in declaration order', async (t) => {
  const { page } = await shellPage(t);
  const seen = await evaluate(page, `(async () => {
    ${k_bridge}
    let deliver;
    const changed = new Promise((resolve) => (deliver = resolve));
    await listen('settings://changed', (e) => deliver(e.payload));
    const saved = await invoke('save_settings', { settings: { theme: { accent: '#123456' } } });
    const payload = await Promise.race([changed, new Promise((r) => setTimeout(() => r(null), 10000))]);
    return payload && {
      keys: Object.keys(payload),
      themeKeys: Object.keys(payload.theme),
      savedThemeKeys: Object.keys(saved.theme),
      accent: payload.theme.accent,
    };
  })()`);
  assert.ok(seen, 'no settings://changed event arrived');
  // The record's members, then the revision of the stored record.
  assert.deepEqual(seen.keys, [...k_settings_keys, 'revision']);
  assert.equal(seen.accent, '#123456');
  // The event carries the same bytes as the answer of the save.
  assert.deepEqual(seen.themeKeys, seen.savedThemeKeys);
  assert.deepEqual(seen.themeKeys.slice(0, 3), ['name', 'accent', 'background']);
});

test('a payload nested 100,000 deep or a position past 32 bits is refused and the shell keeps answering', async (t) => {
  const { shell, page } = await shellPage(t);
  const outcome = await evaluate(page, `(async () => {
    ${k_bridge}
    const { post } = await connect();
    const deep = '['.repeat(100000) + ']'.repeat(100000);
    const answers = [];
    for (const [name, text] of [
      ['event:emit', '{"event":"deep","target":"login","payload":' + deep + '}'],
      ['event:emit_to', '{"event":"deep","target":"login","payload":' + deep + '}'],
      ['peek_show', '{"wins":[[1,' + deep + ']],"name":"A","x":0,"y":0,"w":1,"h":1}'],
      ['peek_layout', '{"slots":[[1,' + deep + ',1,2,3]]}'],
      ['window:set_position', '{"x":1e308,"y":0}'],
    ]) {
      const id = ++callId;
      const answered = new Promise((resolve) => pendingCalls.set(id, {
        resolve: (value) => resolve({ ok: true, value }),
        reject: (error) => resolve({ ok: false, error }),
      }));
      send({ type: k_type.setProperty, object: 'bridge', property: post, value: id + '\\n' + name + '\\n' + text });
      answers.push(await answered);
    }
    answers.push({ ok: true, value: await invoke('app_version', {}) });
    return answers;
  })()`);
  assert.deepEqual(outcome, [
    { ok: false, error: 'Invalid arguments for event:emit: the arguments nest deeper than 127 levels.' },
    { ok: false, error: 'Invalid arguments for event:emit_to: the arguments nest deeper than 127 levels.' },
    { ok: false, error: 'invalid args for command `peek_show`: recursion limit exceeded at line 1 column 137' },
    { ok: false, error: 'invalid args for command `peek_layout`: recursion limit exceeded at line 1 column 138' },
    { ok: false, error: 'Invalid arguments for window:set_position: "x": invalid value: floating point `1e+308`, expected a number from -2147483648 to 2147483647.' },
    { ok: true, value: '0.3.20' },
  ]);
  assert.equal(shell.exitCode, null, shell.output);
});
