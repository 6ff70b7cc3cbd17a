// The address bar's suggestion list: what the typed text itself opens first, then matching
// bookmarks, then the visited pages the native side ranks.
import { address_from_input, engineName, keywordSearch, looksLikeAddress } from './address.js';

export const k_max_suggestions = 8;
const k_max_bookmarks = 3;

// The entry for the typed text itself (trimmed), or null when it opens nothing.
export function firstEntry(settings, text) {
  const url = address_from_input(settings, text);
  const keyword = text.startsWith('?') ? null : keywordSearch(settings, text);
  if (keyword) {
    return { kind: 'keyword', title: `Search ${keyword.keyword.name || keyword.keyword.key} for “${keyword.query}”`, url };
  }
  if (!text.startsWith('?') && looksLikeAddress(text)) return { kind: 'go', title: text, sub: 'Go to site', url };
  const words = text.startsWith('?') ? text.slice(1).trim() : text;
  if (!words) return null;
  return { kind: 'search', title: words, sub: `Search ${engineName(settings)}`, url };
}

// The list for a text: `history` is the answer of `suggest` (null when it failed or was not
// asked); an address already listed is not listed twice.
export function buildSuggestions(settings, input, bookmarks, history) {
  const text = String(input ?? '').trim();
  if (!text) return [];
  const items = [];
  const first = firstEntry(settings, text);
  if (first) items.push(first);
  const lower = text.toLowerCase();
  const marks = (bookmarks || []).filter((b) => (b.title || '').toLowerCase().includes(lower) || (b.url || '').toLowerCase().includes(lower));
  for (const b of marks.slice(0, k_max_bookmarks)) items.push({ kind: 'bookmark', title: b.title || b.url, url: b.url });
  for (const h of history || []) {
    if (!h || typeof h.url !== 'string' || items.some((x) => x.url === h.url)) continue;
    items.push({ kind: 'history', title: h.title || h.url, url: h.url });
  }
  return items.slice(0, k_max_suggestions);
}

// The popup's first height for a list: its padding and 40 px per row.
export const suggestHeight = (items) => 12 + 40 * items.length;

// The selection after Down (+1) or Up (-1), wrapping at both ends.
export const moveSelection = (sel, step, count) => (count ? (((sel + step) % count) + count) % count : 0);
