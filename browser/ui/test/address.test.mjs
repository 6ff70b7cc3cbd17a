import assert from 'node:assert/strict';
import { test } from 'node:test';
import { address_from_input, engineName, site_name } from '../src/lib/address.js';
import { defaultSettings } from '../src/lib/settings.js';

const settings = defaultSettings();
const google = (q) => `https://www.google.com/search?q=${q}`;

test('the address rule opens addresses, searches words and honours keywords', () => {
  const cases = [
    ['', ''],
    ['   ', ''],
    ['?', ''],
    ['? ', ''],
    ['? cats', google('cats')],
    ['?example.com', google('example.com')],
    ['yt lo-fi beats', 'https://www.youtube.com/results?search_query=lo-fi%20beats'],
    ['YT cats', 'https://www.youtube.com/results?search_query=cats'],
    ['yt', google('yt')],
    ['localhost:3000/app', 'http://localhost:3000/app'],
    ['localhost', 'http://localhost'],
    ['router.lan', 'http://router.lan'],
    ['nas.local:5000', 'http://nas.local:5000'],
    ['192.168.1.10', 'http://192.168.1.10'],
    ['10.0.0.1:8080/x', 'http://10.0.0.1:8080/x'],
    ['1.2.3', google('1.2.3')],
    ['readme.txt', google('readme.txt')],
    ['example.com', 'https://example.com'],
    ['example.dev/path?q=1', 'https://example.dev/path?q=1'],
    ['www.example.foo', 'https://www.example.foo'],
    ['example.foo:8443', 'https://example.foo:8443'],
    ['example.xn--p1ai', 'https://example.xn--p1ai'],
    ['пример.рф', 'https://пример.рф'],
    ['https://example.com/a b', 'https://example.com/a%20b'],
    ['http://example.com', 'http://example.com'],
    ['C:\\Users\\me\\My Files\\a b.html', 'file:///C:/Users/me/My%20Files/a%20b.html'],
    ['\\\\server\\share\\a b', 'file://server/share/a%20b'],
    ['file:///tmp/a%20b.html', 'file:///tmp/a%20b.html'],
    ['vyre://settings', 'vyre://settings'],
    ['about:blank', 'about:blank'],
    ['hello world', google('hello%20world')],
    ['example.com is great', google('example.com%20is%20great')],
  ];
  for (const [input, want] of cases) assert.equal(address_from_input(settings, input), want, input);
});

test('search engines: named, unknown and custom ones', () => {
  const s = (search) => ({ ...settings, search: { ...settings.search, ...search } });
  assert.equal(address_from_input(s({ engine: 'bing' }), 'a b'), 'https://www.bing.com/search?q=a%20b');
  assert.equal(address_from_input(s({ engine: 'nope' }), 'a'), google('a'));
  assert.equal(address_from_input(s({ engine: 'custom', custom: 'search.example/?q={searchTerms}' }), 'a&b'), 'https://search.example/?q=a%26b');
  assert.equal(address_from_input(s({ engine: 'custom', custom: 'https://x.example/' }), 'a'), google('a'));
  assert.equal(engineName(s({ engine: 'custom', custom: 'https://www.search.example/?q=%s' })), 'search.example');
  assert.equal(engineName(s({ engine: 'duckduckgo' })), 'DuckDuckGo');
  assert.equal(engineName(s({ engine: 'nope' })), 'Google');
});

test('site names skip one www. and country second levels', () => {
  const cases = [
    ['https://www.example.com/a', 'example'],
    ['https://news.example.co.uk/', 'example'],
    ['https://a.b.example.org/', 'example'],
    ['https://example.io/', 'example'],
    ['https://www.bbc.co.uk', 'bbc'],
    ['http://127.0.0.1:8080/', '127.0.0.1'],
    ['http://localhost:3000/', 'localhost'],
    ['https://[::1]/', '[::1]'],
    ['about:blank', ''],
    ['not a url', ''],
  ];
  for (const [url, want] of cases) assert.equal(site_name(url), want, url);
});
