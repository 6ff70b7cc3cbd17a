// The preview popup's page mounted with a recording bridge: its cards, the
// boxes it reports, and what closing, clicking and leaving ask of the shell.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { document, window, mount } = installDom();

const { Peek, setBridge } = await bundleViews(`export { default as Peek } from ${src('views/Peek.jsx')};
      export { setBridge } from ${src('lib/bridge.js')};`);

// linkedom lays nothing out: each box reports the place the page's styles give it.
window.HTMLElement.prototype.getBoundingClientRect = function () {
  const i = [...mount.querySelectorAll('.peek-thumb')].indexOf(this);
  return { left: 19 + 238 * i, top: 41, width: 210, height: 132 };
};

async function flush() {
  await act(async () => {
    for (let i = 0; i < 4; i += 1) await settle();
  });
}

const payload = {
  wins: [
    { hwnd: 11, title: 'Notes' },
    { hwnd: 22, title: '<img src=x onerror=alert(1)>' },
    { hwnd: 33, title: '' },
  ],
  name: 'Editor',
  side: 'bottom',
};

test('three cards, the markup as text, and the boxes reported; closing one leaves two', async (t) => {
  const bridge = fakeBridge({ label: 'peek', answer: (name) => (name === 'get_settings' ? { theme: {} } : null) });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Peek), mount));
  await flush();
  assert.ok(mount.querySelector('.peek'));
  assert.equal(mount.querySelector('.peek-card'), null);

  act(() => bridge.emit('peek://show', payload));
  await flush();
  const cards = [...mount.querySelectorAll('.peek-card')];
  assert.equal(cards.length, 3);
  assert.ok(mount.querySelector('.peek.on.side-bottom'));
  assert.equal(cards[1].querySelector('.peek-title').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(mount.querySelector('img'), null);
  assert.equal(cards[2].querySelector('.peek-title').textContent, 'Editor');
  assert.equal(cards[2].getAttribute('title'), '');
  const layouts = () => bridge.calls.filter((c) => c.name === 'peek_layout').map((c) => c.args.slots);
  assert.deepEqual(layouts().at(-1), [
    { hwnd: 11, x: 19, y: 41, w: 210, h: 132 },
    { hwnd: 22, x: 257, y: 41, w: 210, h: 132 },
    { hwnd: 33, x: 495, y: 41, w: 210, h: 132 },
  ]);

  cards[1].querySelector('.peek-close').click();
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'close_window').args, { hwnd: 22 });
  assert.equal(bridge.calls.find((c) => c.name === 'focus_window'), undefined);
  assert.equal(mount.querySelectorAll('.peek-card').length, 2);
  assert.deepEqual(layouts().at(-1).map((s) => [s.hwnd, s.x]), [[11, 19], [33, 257]]);
});

test('pointer and clicks hold, hide and focus; the last close hides at once', async (t) => {
  const bridge = fakeBridge({ label: 'peek', answer: (name) => (name === 'get_settings' ? { theme: {} } : null) });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(Peek), mount));
  await flush();
  act(() => bridge.emit('peek://show', { ...payload, wins: [payload.wins[0]] }));
  await flush();
  const popup = mount.querySelector('.peek');
  popup.dispatchEvent(new window.Event('mouseenter'));
  popup.dispatchEvent(new window.Event('mouseleave'));
  mount.querySelector('.peek-card').click();
  await flush();
  const sent = bridge.calls.filter((c) => c.name.startsWith('peek_h') || c.name === 'focus_window');
  assert.deepEqual(sent.map((c) => [c.name, c.args]), [
    ['peek_hold', {}],
    ['peek_hide', { ms: 220 }],
    ['focus_window', { hwnd: 11 }],
    ['peek_hide', { ms: 0 }],
  ]);

  mount.querySelector('.peek-close').click();
  await flush();
  assert.deepEqual(bridge.calls.at(-1), { name: 'peek_hide', args: { ms: 0 } });
  assert.equal(mount.querySelector('.peek-card'), null);

  act(() => bridge.emit('peek://show', payload));
  await flush();
  act(() => bridge.emit('peek://hide', null));
  await flush();
  assert.equal(mount.querySelector('.peek-card'), null);
});
