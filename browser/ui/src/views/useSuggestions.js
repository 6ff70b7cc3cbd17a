// Finding an address as it is typed: the suggestion list under the address bar, shown in the
// popup without taking the focus; `seq` drops an answer that a newer edit, a hiding or a choice
// has overtaken.
import { useRef } from 'preact/hooks';
import * as api from '../lib/api.js';
import { address_from_input } from '../lib/address.js';
import { buildSuggestions, moveSelection, suggestHeight } from '../lib/suggest.js';

export const addressFocused = () => document.activeElement?.id === 'address' && document.hasFocus();

export function useSuggestions(settingsRef, bookmarksRef, openPopup) {
  const sugRef = useRef({ items: [], sel: 0, text: '', showing: false, seq: 0 });
  const hideSuggestions = () => {
    const sug = sugRef.current;
    sug.seq++;
    sug.items = [];
    sug.showing = false;
    api.popHide('suggest').catch(() => {});
  };
  const computeSuggestions = (input) => {
    const sug = sugRef.current;
    const seq = ++sug.seq;
    const text = String(input || '').trim();
    if (!text) return hideSuggestions();
    const s = settingsRef.current;
    const asked = s.search.suggestions ? api.suggest(text).catch(() => null) : Promise.resolve(null);
    return asked.then((history) => {
      if (seq !== sug.seq || !addressFocused()) return;
      const items = buildSuggestions(s, text, bookmarksRef.current.items, history);
      if (!items.length) return hideSuggestions();
      Object.assign(sug, { items, sel: 0, text });
      if (sug.showing) return api.popUpdate({ items, sel: 0 }).catch(() => {});
      sug.showing = true;
      const field = document.getElementById('address').form;
      openPopup('suggest', field, { items, sel: 0 }, { w: field.getBoundingClientRect().width, h: suggestHeight(items), activate: false });
    });
  };
  const moveSuggestion = (step) => {
    const sug = sugRef.current;
    if (!sug.showing || !sug.items.length) return computeSuggestions(document.getElementById('address').value);
    sug.sel = moveSelection(sug.sel, step, sug.items.length);
    return api.popUpdate({ items: sug.items, sel: sug.sel }).catch(() => {});
  };
  // Enter: a row below the first only when the list still belongs to the text.
  const chosenAddress = (text) => {
    const sug = sugRef.current;
    if (sug.showing && sug.sel > 0 && sug.text === text.trim() && sug.items[sug.sel]) return sug.items[sug.sel].url;
    return address_from_input(settingsRef.current, text);
  };
  const showing = () => sugRef.current.showing;
  // The popup went away by itself (a click elsewhere, the window moved).
  const closed = () => {
    sugRef.current.showing = false;
  };
  return { hideSuggestions, computeSuggestions, moveSuggestion, chosenAddress, showing, closed };
}
