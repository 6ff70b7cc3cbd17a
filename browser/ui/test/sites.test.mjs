import assert from 'node:assert/strict';
import { test } from 'node:test';
import { editSite, findSites, k_site_zooms, permLabel, zoomChoices, zoomPercent } from '../src/lib/sites.js';
import { defaultSettings } from '../src/lib/settings.js';

const sites = { 'news.example': { zoom: 1.25 }, 'Shop.Example': {}, 'a.example': { blocker: false }, 'maps.test': {} };

test('a search finds the stored hosts that contain the lower-cased text, sorted', () => {
  const cases = [
    ['', ['Shop.Example', 'a.example', 'maps.test', 'news.example']],
    ['EXAMPLE', ['a.example', 'news.example']],
    ['  ', []],
    ['maps', ['maps.test']],
    ['nothing', []],
  ];
  for (const [text, want] of cases) assert.deepEqual(findSites(sites, text), want, JSON.stringify(text));
  assert.deepEqual(findSites(undefined, ''), []);
});

test('zoom choices are whole percentages, and a stored zoom off the list is offered in its place', () => {
  assert.deepEqual(k_site_zooms.map(zoomPercent), ['50%', '67%', '75%', '80%', '90%', '100%', '110%', '125%', '150%', '175%', '200%']);
  assert.equal(zoomChoices(null), k_site_zooms);
  assert.equal(zoomChoices(1.25), k_site_zooms);
  const odd = zoomChoices(1.2);
  assert.deepEqual(odd.slice(6, 9), [1.1, 1.2, 1.25]);
  assert.equal(odd.length, k_site_zooms.length + 1);
  assert.equal(zoomPercent(1.2), '120%');
});

test('permissions are labelled by name, unknown names as they are', () => {
  assert.deepEqual(['downloads', 'windows', 'midi', 'vr'].map(permLabel), ['Multiple downloads', 'Window management', 'MIDI', 'vr']);
});

test('each edit changes only its own key of the host, leaving the rest and other hosts alone', () => {
  const base = { ...defaultSettings(), sites: { 'x.example': { zoom: 1.5, blocker: false, allowHttp: true, perms: { camera: 'allow', location: 'block' } }, 'y.example': { zoom: 2 } } };
  const cases = [
    [{ kind: 'zoom', value: 0.67 }, { zoom: 0.67, blocker: false, allowHttp: true, perms: { camera: 'allow', location: 'block' } }],
    [{ kind: 'zoom', value: null }, { blocker: false, allowHttp: true, perms: { camera: 'allow', location: 'block' } }],
    [{ kind: 'blocker', value: true }, { zoom: 1.5, allowHttp: true, perms: { camera: 'allow', location: 'block' } }],
    [{ kind: 'allowHttp' }, { zoom: 1.5, blocker: false, perms: { camera: 'allow', location: 'block' } }],
    [{ kind: 'perm', name: 'camera', value: 'block' }, { zoom: 1.5, blocker: false, allowHttp: true, perms: { camera: 'block', location: 'block' } }],
    [{ kind: 'perm', name: 'location', value: 'ask' }, { zoom: 1.5, blocker: false, allowHttp: true, perms: { camera: 'allow' } }],
  ];
  for (const [edit, want] of cases) {
    const next = editSite(base, 'x.example', edit);
    assert.deepEqual(next.sites['x.example'], want, JSON.stringify(edit));
    assert.deepEqual(next.sites['y.example'], { zoom: 2 });
  }
  assert.deepEqual(base.sites['x.example'].perms, { camera: 'allow', location: 'block' }, 'the shown record is never changed in place');
  assert.deepEqual(Object.keys(editSite(base, 'x.example', { kind: 'reset' }).sites), ['y.example']);
});

test('a site whose only entry was the blocker switched off keeps an empty entry until it is reset', () => {
  let s = { ...defaultSettings(), sites: { 'www.quiet.example': { blocker: false } } };
  s = editSite(s, 'www.quiet.example', { kind: 'blocker', value: true });
  assert.deepEqual(s.sites, { 'www.quiet.example': {} }, 'the host is kept as it is stored');
  assert.deepEqual(findSites(s.sites, ''), ['www.quiet.example']);
  assert.deepEqual(editSite(s, 'www.quiet.example', { kind: 'reset' }).sites, {});
});
