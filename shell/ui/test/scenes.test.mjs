import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { parseHTML } from 'linkedom';
import {
  codeGlyphs,
  codeScene,
  lavaGrid,
  lavaScene,
  makePalette,
  parseColour,
  rainScene,
  readPalette,
  sceneFlags,
  sceneRate,
  starsScene,
  startScene,
} from '../src/lib/scenes.js';

// A 2D context that records every call and property set.
function recordingContext() {
  const log = [];
  const record = (name) => (...args) => log.push([name, ...args]);
  const ctx = new Proxy(
    { log },
    {
      get(target, prop) {
        if (prop in target) return target[prop];
        if (prop === 'createImageData') return (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) });
        if (prop === 'createLinearGradient') return (...args) => (log.push(['createLinearGradient', ...args]), { addColorStop: record('addColorStop') });
        return record(prop);
      },
      set(target, prop, value) {
        log.push(['set', prop, value]);
        target[prop] = value;
        return true;
      },
    },
  );
  return ctx;
}

// A seeded random source, so every run draws the same scene.
function seeded(seed = 7) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const palette = makePalette({});

describe('palette', () => {
  test('colours parse from short and long hashes and number lists, else grey', () => {
    for (const [text, rgb] of [
      ['#abc', [170, 187, 204]],
      ['#abcd', [170, 187, 204]],
      ['#1793d1', [23, 147, 209]],
      ['#1793d1cc', [23, 147, 209]],
      ['rgb(1, 2, 3)', [1, 2, 3]],
      ['12 34 56 78', [12, 34, 56]],
      ['#12', [128, 128, 128]],
      ['red', [128, 128, 128]],
      ['', [128, 128, 128]],
      [undefined, [128, 128, 128]],
    ]) {
      assert.deepEqual(parseColour(text), rgb, String(text));
    }
  });

  test('the root own properties win over the computed style, defaults fill the rest', () => {
    const { document, window } = parseHTML('<!doctype html><html><body></body></html>');
    const root = document.documentElement;
    root.style.setProperty('--accent', '#ff0000');
    root.style.setProperty('--bg', '#ffffff');
    globalThis.getComputedStyle = () => ({ getPropertyValue: (p) => (p === '--fg' ? ' #010203 ' : p === '--accent' ? '#00ff00' : '') });
    try {
      const p = readPalette(root);
      assert.equal(p.accent, '#ff0000');
      assert.equal(p.fg, '#010203');
      assert.equal(p.muted, '#7f8796');
      assert.equal(p.mono, '"JetBrains Mono", Consolas, monospace');
      assert.equal(p.light, true);
      assert.equal(p.rgba('#ff0000', 0.5), 'rgba(255, 0, 0, 0.5)');
      assert.equal(p.mix('#000000', '#ffffff', 0.5), '#808080');
    } finally {
      delete globalThis.getComputedStyle;
    }
    void window;
  });

  test('a background is light above 140 of weighted 255', () => {
    assert.equal(makePalette({ bg: '#0f1014' }).light, false);
    assert.equal(makePalette({ bg: '#8c8c8c' }).light, false); // exactly 140
    assert.equal(makePalette({ bg: '#8d8d8d' }).light, true);
  });
});

describe('flags and pacing', () => {
  test('a scene is still under reduced motion, saver, battery or its area switched off', () => {
    const { document } = parseHTML('<!doctype html><html><body></body></html>');
    const root = document.documentElement;
    for (const [attrs, area, still] of [
      [{}, 'bar', false],
      [{ 'data-reduce-motion': '' }, 'bar', true],
      [{ 'data-saver': '' }, undefined, true],
      [{ 'data-battery': '' }, 'start', true],
      [{ 'data-motion-off': 'dock bar' }, 'bar', true],
      [{ 'data-motion-off': 'dock barx' }, 'bar', false],
      [{ 'data-motion-off': 'bar' }, undefined, false],
    ]) {
      for (const name of ['data-reduce-motion', 'data-saver', 'data-battery', 'data-motion-off']) root.removeAttribute(name);
      for (const [name, value] of Object.entries(attrs)) root.setAttribute(name, value);
      assert.equal(sceneFlags(root, area).still, still, `${JSON.stringify(attrs)} ${area}`);
    }
    root.setAttribute('data-light', '');
    assert.equal(sceneFlags(root).light, true);
    assert.deepEqual([sceneRate(24, true), sceneRate(12, true), sceneRate(24, false)], [12, 8, 24]);
  });

  function fakeCanvas() {
    const ctx = recordingContext();
    return { ctx, canvas: { width: 0, height: 0, getContext: () => ctx } };
  }

  test('a still scene computes its 90 frames at once and schedules nothing', () => {
    const { canvas } = fakeCanvas();
    const dts = [];
    let scheduled = 0;
    const stop = startScene({
      canvas,
      factory: () => ({ frame: (_ctx, _p, dt) => dts.push(dt) }),
      palette,
      width: 300,
      height: 120,
      ratio: 2,
      fps: 24,
      warm: 90,
      still: true,
      schedule: () => (scheduled += 1),
      cancel: () => {},
    });
    assert.equal(dts.length, 90);
    assert.ok(dts.every((dt) => dt === 1 / 24));
    assert.equal(scheduled, 0);
    assert.deepEqual([canvas.width, canvas.height], [600, 240]);
    stop();
  });

  test('the frame loop keeps its pace and caps dt', () => {
    const { canvas, ctx } = fakeCanvas();
    const dts = [];
    let next = null;
    let cancelled = null;
    const stop = startScene({
      canvas,
      factory: () => ({ frame: (_ctx, _p, dt) => dts.push(dt) }),
      palette,
      width: 100,
      height: 50,
      ratio: 1.5,
      fps: 24,
      still: false,
      schedule: (fn) => ((next = fn), 'handle'),
      cancel: (h) => (cancelled = h),
    });
    assert.deepEqual(ctx.log[0], ['setTransform', 1.5, 0, 0, 1.5, 0, 0]);
    for (const t of [1000, 1010, 1039.6, 1039.7, 1080, 2000]) next(t);
    // 1000: the first frame uses 1/fps; 1010 and 1039.6 come before 1000/24 - 2 ms have passed.
    assert.equal(dts.length, 4);
    assert.equal(dts[0], 1 / 24);
    assert.ok(Math.abs(dts[1] - 0.0397) < 1e-9);
    assert.ok(Math.abs(dts[2] - 0.0403) < 1e-9);
    assert.equal(dts[3], 0.2, 'a long gap is capped');
    stop();
    assert.equal(cancelled, 'handle');
  });
});

describe('scenes', () => {
  test('every scene draws with the same random source the same way', () => {
    for (const factory of [codeScene, rainScene, starsScene, lavaScene]) {
      const runs = [0, 1].map(() => {
        const ctx = recordingContext();
        const options = { random: seeded(), gridCanvas: () => ({ getContext: () => recordingContext() }) };
        const scene = factory(320, 180, palette, ctx, options);
        for (let i = 0; i < 5; i += 1) scene.frame(ctx, palette, 1 / 24);
        return JSON.stringify(ctx.log);
      });
      assert.equal(runs[0], runs[1], factory.name);
      assert.ok(runs[0].length > 10, `${factory.name} drew something`);
    }
  });

  test('the code scene draws its glyphs in fg at heads and fades the canvas', () => {
    const ctx = recordingContext();
    const scene = codeScene(64, 64, palette, ctx, { cell: 16, density: 1, random: seeded(3) });
    for (let i = 0; i < 30; i += 1) scene.frame(ctx, palette, 0.1);
    const texts = ctx.log.filter((e) => e[0] === 'fillText');
    assert.ok(texts.length > 0);
    assert.ok(texts.every((e) => codeGlyphs.includes(e[1])));
    assert.equal(codeGlyphs.length, 44);
    assert.ok(ctx.log.some((e) => e[0] === 'set' && e[1] === 'font' && e[2] === `14px ${palette.mono}`));
    assert.ok(ctx.log.some((e) => e[0] === 'set' && e[1] === 'globalCompositeOperation' && e[2] === 'destination-out'));
    const off = recordingContext();
    const none = codeScene(64, 64, palette, off, { density: 0, random: seeded(3) });
    none.frame(off, palette, 1);
    assert.equal(off.log.filter((e) => e[0] === 'fillText').length, 0, 'density 0 leaves every column off');
  });

  test('rain has one drop per 9000 px plus 20, stars at least 5', () => {
    const count = (factory, w, h, options, op) => {
      const ctx = recordingContext();
      factory(w, h, palette, ctx, { random: seeded(), ...options }).frame(ctx, palette, 0);
      return ctx.log.filter((e) => e[0] === op).length;
    };
    assert.equal(count(rainScene, 900, 100, {}, 'moveTo'), 30);
    assert.equal(count(starsScene, 100, 100, { amount: 7 }, 'fillRect'), 70);
    assert.equal(count(starsScene, 100, 100, { amount: 0.1 }, 'fillRect'), 5);
  });

  test('the lava field is computed on its grid, not per pixel', () => {
    assert.deepEqual(lavaGrid(2560, 1440), { w: 56, h: 32 });
    assert.deepEqual(lavaGrid(1000, 100), { w: 56, h: 24 });
    const grids = [];
    const ctx = recordingContext();
    const scene = lavaScene(2560, 1440, palette, ctx, {
      random: seeded(),
      gridCanvas: (w, h) => {
        const g = recordingContext();
        grids.push([w, h, g]);
        return { getContext: () => g };
      },
    });
    scene.frame(ctx, palette, 1 / 24);
    assert.deepEqual(grids.map(([w, h]) => [w, h]), [[56, 32]]);
    const put = grids[0][2].log.find((e) => e[0] === 'putImageData');
    assert.equal(put[1].data.length, 56 * 32 * 4);
    assert.ok(put[1].data.some((v, i) => i % 4 === 3 && v > 0), 'some cells are lit');
    const draw = ctx.log.find((e) => e[0] === 'drawImage');
    assert.deepEqual(draw.slice(2), [0, 0, 2560, 1440]);
    assert.ok(ctx.log.some((e) => e[0] === 'set' && e[1] === 'imageSmoothingQuality' && e[2] === 'high'));
    assert.deepEqual(ctx.log.find((e) => e[0] === 'createLinearGradient').slice(1), [0, 1440, 0, 1440 * 0.35]);
  });
});

describe('useScene', () => {
  test('with the area switched off or motion reduced, one still picture of 90 frames', async () => {
    const { h, render } = await import('preact');
    const { useRef } = await import('preact/hooks');
    const { act } = await import('preact/test-utils');
    const { useScene } = await import('../src/lib/scenes.js');
    const { document, window } = parseHTML('<!doctype html><html><body><div id="root"></div></body></html>');
    const saved = { document: globalThis.document, ResizeObserver: globalThis.ResizeObserver, raf: globalThis.requestAnimationFrame, MutationObserver: globalThis.MutationObserver };
    let scheduled = 0;
    Object.assign(globalThis, {
      document,
      MutationObserver: window.MutationObserver,
      requestAnimationFrame: () => (scheduled += 1),
      ResizeObserver: class {
        constructor(cb) {
          this.cb = cb;
        }
        observe() {}
        disconnect() {}
      },
    });
    try {
      const root = document.documentElement;
      const mount = document.getElementById('root');
      for (const [attr, value] of [
        ['data-motion-off', 'bar start'],
        ['data-reduce-motion', ''],
      ]) {
        root.setAttribute(attr, value);
        let frames = 0;
        const factory = () => ({ frame: () => (frames += 1) });
        function View() {
          const ref = useRef(null);
          useScene(ref, factory, { area: 'start' });
          return h('canvas', {
            ref: (el) => {
              if (!el) return;
              Object.defineProperty(el, 'clientWidth', { value: 200, configurable: true });
              Object.defineProperty(el, 'clientHeight', { value: 100, configurable: true });
              el.getContext = () => recordingContext();
              ref.current = el;
            },
          });
        }
        await act(() => render(h(View), mount));
        await act(() => {});
        assert.equal(frames, 90, attr);
        assert.equal(scheduled, 0, `${attr}: no frame loop`);
        await act(() => render(null, mount));
        root.removeAttribute(attr);
      }
    } finally {
      Object.assign(globalThis, { document: saved.document, ResizeObserver: saved.ResizeObserver, requestAnimationFrame: saved.raf, MutationObserver: saved.MutationObserver });
    }
  });
});
