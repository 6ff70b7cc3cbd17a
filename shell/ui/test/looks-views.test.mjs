// The looks views mounted with a recording bridge: which commands they send, in what order, and
// what the user reads back.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { h, render } from 'preact';
import { act } from 'preact/test-utils';
import { fakeBridge, settle } from './fakes.mjs';
import { bundleViews, installDom, src } from './dom.mjs';

const { mount, window } = installDom();

// linkedom runs a target's handler again for every ancestor that listens for the same event, so
// clicks are sent to the button alone.
const tap = (el) => el.dispatchEvent(new window.Event('click'));

const { Looks, Presets, Fade, LookBox, DayNight, WindowsItself, setBridge } = await bundleViews(`
  export { default as Looks } from ${src('views/Looks.jsx')};
  export { default as Presets } from ${src('views/Presets.jsx')};
  export { default as Fade } from ${src('views/Fade.jsx')};
  export { LookBox } from ${src('lib/lookParts.js')};
  export { default as DayNight } from ${src('views/settings/sections/dayNightLooks.jsx')};
  export { default as WindowsItself } from ${src('views/settings/sections/windowsItself.jsx')};
  export { setBridge } from ${src('lib/bridge.js')};`);

async function flush() {
  await act(async () => {
    for (let i = 0; i < 8; i += 1) await settle();
  });
}

const theme = { name: 'Ocean', accent: '#2ec4b6', background: '#0b1314', surface: '#121e20', foreground: '#d9f2ef', muted: '#6f9692', border: '#1d3133', radius: 10, surfaces: {} };
const look = (id, extra = {}) => ({ id, name: id[0].toUpperCase() + id.slice(1), desc: '', builtin: true, theme: { ...theme, name: id }, wallpaper: { source: 'solid', filter: { kind: 'none', strength: 0.6 } }, shell: null, thumb: '', live: '', lighting: null, ...extra });

function mountView(t, view, answer, props = {}) {
  const bridge = fakeBridge({ answer });
  setBridge(bridge);
  t.after(() => act(() => render(null, mount)));
  act(() => render(h(view, props), mount));
  return bridge;
}

const buttons = (text) => [...mount.querySelectorAll('button')].filter((b) => b.textContent.trim() === text);

test('the gallery finds photos one look at a time and never retries a failure', async (t) => {
  const list = [look('ocean'), look('sky', { builtin: false, wallpaper: { source: 'browser', card: null } }), look('dune', { wallpaper: { source: 'browser' } })];
  const pending = [];
  const bridge = mountView(t, Looks, (name, args) => {
    if (name === 'get_settings') return { theme, activeLook: '' };
    if (name === 'looks_list') return list;
    if (name === 'look_resolve') return new Promise((resolve, reject) => pending.push({ id: args.look.id, resolve, reject }));
    return null;
  });
  await flush();
  assert.equal(mount.querySelectorAll('.lk-card').length, 3);
  assert.deepEqual(pending.map((p) => p.id), ['sky'], 'one resolve at a time');
  assert.equal(bridge.calls.find((c) => c.name === 'look_resolve').args.refresh, false);
  assert.ok(mount.querySelector('.lk-card[data-look=sky] .lk-preview-finding'));
  pending[0].reject('offline');
  await flush();
  assert.deepEqual(pending.map((p) => p.id), ['sky', 'dune']);
  pending[1].resolve({ thumb: '/t/dune.jpg', author: 'Ann', source: 'unsplash', pageUrl: 'https://p' });
  await flush();
  assert.equal(pending.length, 2, 'the failed look is not tried again');
  assert.match(mount.querySelector('.lk-card[data-look=dune] .lk-preview-wall').getAttribute('style'), /dune\.jpg/);
  assert.equal(mount.querySelector('.lk-card[data-look=dune] .lk-credit').textContent, 'by Ann on Unsplash');
  assert.equal(mount.querySelector('.lk-card[data-look=ocean]').classList.contains('active'), true, 'named like the theme');
  // Built-in looks have no delete and no "Use my layout"; own looks have both.
  assert.equal(mount.querySelector('.lk-card[data-look=ocean] button[title="Delete this look"]'), null);
  assert.ok(mount.querySelector('.lk-card[data-look=sky] button[title="Delete this look"]'));
});

test('an apply shows the undo toast, a failure names the look, and undo sends the answer back', async (t) => {
  let fail = false;
  const bridge = mountView(t, Looks, (name) => {
    if (name === 'get_settings') return { theme };
    if (name === 'looks_list') return [look('ocean'), look('mist')];
    if (name === 'look_apply') {
      if (fail) throw 'unknown wallpaper source x';
      return { token: 7 };
    }
    return null;
  });
  await flush();
  const apply = (id) => [...mount.querySelectorAll(`.lk-card[data-look=${id}] button`)].find((b) => b.textContent === 'Apply').dispatchEvent(new window.Event('click'));
  apply('mist');
  await flush();
  assert.match(mount.querySelector('.lk-toast').textContent, /^Applied Mist/);
  tap(buttons('Undo')[0]);
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'look_undo').args, { undo: { token: 7 } });
  assert.equal(mount.querySelector('.lk-toast'), null);
  assert.equal(mount.querySelector('.lk-panel > .notice').textContent, 'Back to how it was before Mist.');
  fail = true;
  apply('ocean');
  await flush();
  assert.equal(mount.querySelector('.lk-panel > .notice').textContent, 'Could not apply Ocean: unknown wallpaper source x');
});

test('the editor keeps its error in view and stays open when the save fails', async (t) => {
  const bridge = mountView(t, Looks, (name, args) => {
    if (name === 'get_settings') return { theme };
    if (name === 'looks_list') return [look('ocean')];
    if (name === 'look_save') {
      if (!args.look.name.trim()) throw 'Give the look a name.';
      return { ...args.look, id: 'l-1', builtin: false };
    }
    return null;
  });
  await flush();
  tap(buttons('Duplicate')[0]);
  await flush();
  assert.equal(mount.querySelector('.lk-editor h3').textContent, 'New look from Ocean');
  const name = mount.querySelector('.lk-editor .lk-name');
  assert.equal(name.value, 'Ocean (copy)');
  // Palette from a solid look with no picture says so without a call.
  tap(buttons('Palette from wallpaper')[0]);
  await flush();
  assert.equal(mount.querySelector('.lk-editor .notice.error').textContent, 'Pick a wallpaper first.');
  assert.equal(bridge.calls.some((c) => c.name === 'palette_of'), false);
  name.value = '';
  name.dispatchEvent(new window.Event('input', { bubbles: true }));
  await flush();
  tap(buttons('Save')[0]);
  await flush();
  assert.equal(mount.querySelector('.lk-editor .notice.error').textContent, 'Give the look a name.');
  assert.ok(mount.querySelector('.lk-editor'), 'the editor stays open');
  // "Use everywhere" sets liquid glass on all eight parts of the edited look.
  tap(buttons('Use everywhere')[0]);
  name.value = 'Mine';
  name.dispatchEvent(new window.Event('input', { bubbles: true }));
  await flush();
  tap(buttons('Save')[0]);
  await flush();
  const saved = bridge.calls.filter((c) => c.name === 'look_save').at(-1).args.look;
  assert.equal(saved.name, 'Mine');
  assert.equal(saved.theme.name, 'Mine');
  assert.deepEqual(Object.values(saved.theme.surfaces).map((s) => [s.style, s.opacity, s.blur]), Array(8).fill(['liquid', 0.6, 22]));
  assert.equal(mount.querySelector('.lk-editor'), null, 'a save closes the editor');
  assert.equal(bridge.calls.filter((c) => c.name === 'looks_list').length, 2, 'and reads the list again');
});

test('a look saved with "Save everything as a look" shows in the gallery at once', async (t) => {
  const list = [look('ocean')];
  const bridge = mountView(t, Looks, (name, args) => {
    if (name === 'get_settings') return { theme };
    if (name === 'looks_list') return list.slice();
    if (name === 'look_save_current') {
      const saved = look('mine', { name: args.name, builtin: false });
      list.push(saved);
      return saved;
    }
    return null;
  });
  await flush();
  assert.equal(mount.querySelectorAll('.lk-card').length, 1);
  tap(mount.querySelector('.lk-save > button'));
  await flush();
  const name = mount.querySelector('.lk-save-form input');
  name.value = 'Mine';
  name.dispatchEvent(new window.Event('input', { bubbles: true }));
  await flush();
  mount.querySelector('.lk-save-form').dispatchEvent(new window.Event('submit', { cancelable: true }));
  await flush();
  assert.equal(bridge.calls.filter((c) => c.name === 'look_save_current').length, 1);
  assert.equal(bridge.calls.filter((c) => c.name === 'looks_list').length, 2, 'the list is read again');
  assert.deepEqual([...mount.querySelectorAll('.lk-card')].map((c) => c.dataset.look), ['ocean', 'mine']);
});

test('the presets select the look in use, apply once for two Enters, and close on Escape', async (t) => {
  let finish;
  const bridge = mountView(t, Presets, (name) => {
    if (name === 'get_settings') return { theme: { ...theme, name: 'Gone' }, activeLook: 'mist' };
    if (name === 'looks_list') return [look('ocean'), look('mist'), look('rose')];
    if (name === 'look_apply') return new Promise((r) => (finish = r));
    return null;
  });
  await flush();
  assert.equal(mount.querySelector('.pr-count').textContent, '2 / 3');
  assert.equal(mount.querySelector('.pr-info h2').textContent, 'Mist');
  assert.equal(mount.querySelector('.pr-apply').textContent.trim(), 'Apply again Enter');
  const key = (k) => {
    const e = new window.Event('keydown', { bubbles: true });
    e.key = k;
    mount.querySelector('.presets').dispatchEvent(e);
  };
  key('Enter');
  key('Enter');
  await flush();
  assert.equal(bridge.calls.filter((c) => c.name === 'look_apply').length, 1, 'the second Enter is ignored while busy');
  finish({ token: 1 });
  await flush();
  assert.match(mount.querySelector('.pr-toast').textContent, /^Applied Mist/);
  key('Escape');
  await flush();
  assert.ok(bridge.calls.some((c) => c.name === 'window:close'));
});

test('a move made before the settings come is kept: the first selection does not take it back', async (t) => {
  let give;
  mountView(t, Presets, (name) => {
    if (name === 'get_settings') return new Promise((r) => (give = r));
    if (name === 'looks_list') return [look('ocean'), look('mist'), look('rose')];
    return null;
  });
  await flush();
  const e = new window.Event('keydown', { bubbles: true });
  e.key = 'ArrowRight';
  mount.querySelector('.presets').dispatchEvent(e);
  await flush();
  assert.equal(mount.querySelector('.pr-info h2').textContent, 'Mist');
  give({ theme, activeLook: 'rose' });
  await flush();
  assert.equal(mount.querySelector('.pr-info h2').textContent, 'Mist');
  assert.equal(mount.querySelector('.pr-count').textContent, '2 / 3');
});

test('the fade view draws nothing without a source and fades its picture on the go event', async (t) => {
  for (const [source, drawn] of [['', false], ['/w/old.jpg', true]]) {
    const bridge = mountView(t, Fade, (name) => (name === 'fade_source' ? source : name === 'get_settings' ? { theme } : null));
    await flush();
    bridge.emit('fade://go', null);
    await flush();
    const layer = mount.querySelector('.fade-layer');
    assert.equal(!!layer, drawn, source);
    if (drawn) {
      assert.equal(layer.classList.contains('go'), true);
      assert.match(layer.getAttribute('style'), /asset:\/\/localhost\/%2Fw%2Fold\.jpg/);
    }
    act(() => render(null, mount));
  }
});

test('the look box names the look that keeps the widgets and resets it', async (t) => {
  const kept = look('ocean', { savedWidgets: { widgets: [] } });
  const bridge = mountView(t, LookBox, (name) => (name === 'looks_list' ? [kept] : null), { settings: { activeLook: 'ocean' } });
  await flush();
  assert.match(mount.querySelector('.lk-box').textContent, /^Saved with OceanEvery change here/);
  tap(buttons("Reset widgets to this look's default")[0]);
  await flush();
  assert.deepEqual(bridge.calls.find((c) => c.name === 'look_widgets_reset').args, { id: 'ocean' });
  assert.equal(mount.querySelector('.lk-box .notice').textContent, "Your widgets are back to Ocean's own layout.");
  act(() => render(null, mount));
  mountView(t, LookBox, () => null, { settings: { activeLook: '' } });
  await flush();
  assert.match(mount.querySelector('.lk-box').textContent, /^Not kept with a look yet/);
});

test('day and night: the sun line, the set-times notice and the check after an edit', async (t) => {
  const edits = [];
  const settings = { autoLook: { enabled: true, sun: true, place: 'Oslo, Norway', dayAt: '07:00', nightAt: '19:00', day: 'a', night: 'a' }, weather: { city: 'Bergen' } };
  mountView(t, DayNight, (name) => {
    if (name === 'looks_list') return [look('a')];
    if (name === 'auto_look_sun') return { place: 'Oslo, Norway', sunrise: '09:10', sunset: '15:12', note: '' };
    return null;
  }, { settings, set: (path, value) => edits.push([path, value]) });
  await flush();
  const rows = [...mount.querySelectorAll('.row')];
  const city = rows.find((r) => r.querySelector('.row-label span').textContent === 'Your city');
  assert.equal(city.querySelector('small').textContent, 'Found Oslo, Norway. Today the sun rises at 09:10 and sets at 15:12.');
  assert.equal(city.querySelector('input').value, 'Bergen', 'the weather city when none is stored');
  assert.equal(city.querySelector('button').textContent, 'Update');
  assert.equal(mount.querySelector('.notice.warn').textContent, 'The day and night looks are the same, so nothing will change.');
  act(() => render(null, mount));
  mountView(t, DayNight, (name) => (name === 'looks_list' ? [] : null), { settings: { autoLook: { ...settings.autoLook, place: '' } }, set: () => {} });
  await flush();
  assert.equal(mount.querySelector('.notice.info').textContent, 'Until you add your city, the looks switch at the set times (07:00 and 19:00).');
});

test('Windows itself: the cursor switch says what happened and the previews carry their roles', async (t) => {
  const previews = Array.from({ length: 17 }, (_, i) => [`Role${i}`, 'data:image/png;base64,AAAA']);
  let on = false;
  const bridge = mountView(t, WindowsItself, (name) => {
    if (name === 'cursors_state') return on;
    if (name === 'cursor_previews') return previews;
    if (name === 'cursors_apply') {
      on = true;
      return null;
    }
    if (name === 'cursors_off') throw 'couldn\'t write HKCU\\Control Panel\\Cursors\\Arrow';
    return null;
  }, { settings: { theme, cursor: {} }, set: () => {} });
  await flush();
  await act(() => new Promise((r) => setTimeout(r, 300)));
  await flush();
  assert.equal(mount.querySelectorAll('.st-cursor-strip figure').length, 17);
  assert.equal(mount.querySelector('.st-cursor-strip figure').getAttribute('title'), 'Role0');
  const toggle = mount.querySelector('[role=switch]');
  tap(toggle);
  await flush();
  assert.equal(mount.querySelector('.notice.ok').textContent, 'Vyreshell cursors are on, in your theme colours.');
  tap(mount.querySelector('[role=switch]'));
  await flush();
  assert.equal(mount.querySelector('.notice.error').textContent, "couldn't write HKCU\\Control Panel\\Cursors\\Arrow");
  assert.equal(mount.querySelector('[role=switch]').getAttribute('aria-checked'), 'true', 'a failed off leaves it on');
  assert.deepEqual(bridge.calls.filter((c) => c.name.startsWith('cursors_')).map((c) => c.name), ['cursors_state', 'cursors_apply', 'cursors_off']);
});

test('the editor reads the Wallpaper Engine library once, and a failing read counts as not installed', async (t) => {
  const engineLook = look('lava', { builtin: false, wallpaper: { source: 'engine', engineId: 'w2', path: '', filter: { kind: 'none', strength: 0.6 } } });
  const items = [{ id: 'w1', title: 'Rain', kind: 'video', thumb: '' }, { id: 'w2', title: 'Web', kind: 'web', thumb: '/we/w2.gif' }];
  for (const [answer, want] of [
    [{ installed: true, items }, ['Rain (video)', 'Web (web)']],
    ['Wallpaper Engine is not available yet.', "Wallpaper Engine isn't installed, so there is nothing to show here."],
  ]) {
    const bridge = mountView(t, Looks, (name) => {
      if (name === 'get_settings') return { theme };
      if (name === 'looks_list') return [engineLook];
      if (name === 'we_list') {
        if (typeof answer === 'string') throw answer;
        return answer;
      }
      return null;
    });
    await flush();
    tap(buttons('Edit')[0]);
    await flush();
    if (Array.isArray(want)) {
      const shown = [...mount.querySelectorAll('.lk-engine')];
      assert.deepEqual(shown.map((b) => b.getAttribute('title')), want);
      assert.equal(shown[1].classList.contains('on'), true, 'the look plays w2');
      assert.equal(shown[0].querySelector('small').textContent, 'plays in Vyreshell');
      assert.equal(shown[1].querySelector('small').textContent, 'web: opens in Wallpaper Engine');
      // Leaving for another source and back reads nothing again.
      tap(buttons('Colour')[0]);
      await flush();
      tap(buttons('Wallpaper Engine')[0]);
      await flush();
    } else {
      assert.equal(mount.querySelector('.lk-editor p.muted').textContent, want);
    }
    assert.equal(bridge.calls.filter((c) => c.name === 'we_list').length, 1);
    act(() => render(null, mount));
  }
});
