// The page's local storage: kept per user between runs. Every read and write swallows storage
// errors (quota, a profile without storage); a failed read counts as an absent entry.

const ARCADE_KEY = 'vyre.arcade';
export const ARCADE_EVENT = 'vyre-arcade';

function storage() {
    try {
        return globalThis.localStorage ?? null;
    } catch {
        return null;
    }
}

export function readStore(key) {
    try {
        const value = storage()?.getItem(key);
        return typeof value === 'string' ? value : null;
    } catch {
        return null;
    }
}

export function writeStore(key, text) {
    try {
        storage()?.setItem(key, String(text));
    } catch {
        // dropped: the page works on without it
    }
}

export function clearStore(key) {
    try {
        storage()?.removeItem(key);
    } catch {
        // dropped
    }
}

export function arcadeUnlocked() {
    return readStore(ARCADE_KEY) === '1';
}

// Sets or removes the flag and tells every holder of it to read it again.
export function setArcadeUnlocked(on) {
    if (on) writeStore(ARCADE_KEY, '1');
    else clearStore(ARCADE_KEY);
    try {
        globalThis.dispatchEvent?.(new Event(ARCADE_EVENT));
    } catch {
        // no window (tests without a DOM)
    }
}
