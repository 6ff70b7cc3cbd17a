import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, mock, test } from 'node:test';
import { setBridge } from '../src/lib/bridge.js';
import { fakeBridge, settle } from './fakes.mjs';

// An audio context that records the voices it was asked to play.
class FakeAudioContext {
  static made = [];
  constructor() {
    this.currentTime = 5;
    this.destination = { node: 'out' };
    this.oscillators = [];
    this.gains = [];
    this.state = 'running';
    FakeAudioContext.made.push(this);
  }
  suspend() {
    this.state = 'suspended';
    return Promise.resolve();
  }
  resume() {
    this.state = 'running';
    return Promise.resolve();
  }
  close() {
    this.state = 'closed';
    return Promise.resolve();
  }
  createGain() {
    const ramps = [];
    const gain = {
      value: 1,
      ramps,
      setValueAtTime: (v, t) => ramps.push(['set', v, t]),
      linearRampToValueAtTime: (v, t) => ramps.push(['linear', v, t]),
      exponentialRampToValueAtTime: (v, t) => ramps.push(['exp', v, t]),
    };
    const node = { gain, connect: (to) => (node.to = to) };
    this.gains.push(node);
    return node;
  }
  createOscillator() {
    const osc = { type: '', frequency: { value: 0 }, connect: (to) => (osc.to = to), start: (t) => (osc.from = t), stop: (t) => (osc.until = t) };
    this.oscillators.push(osc);
    return osc;
  }
}

let fresh = 0;
let bridge;

/* A fresh sounds module over a bridge whose settings carry `sounds` and whose
   sound_quiet answers `quiet` (a thrown value rejects). */
async function soundsModule({ sounds = { enabled: true, volume: 0.45, theme: 'soft', off: [] }, quiet = () => false } = {}) {
  bridge = fakeBridge({
    answer: (name) => {
      if (name === 'get_settings') return { sounds };
      if (name === 'sound_quiet') return quiet();
      return null;
    },
  });
  setBridge(bridge);
  fresh += 1;
  const m = await import(`../src/lib/sounds.js?case=${fresh}`);
  await settle();
  return m;
}

const played = () => FakeAudioContext.made.flatMap((c) => c.oscillators);

beforeEach(() => {
  FakeAudioContext.made = [];
  globalThis.AudioContext = FakeAudioContext;
  mock.timers.enable({ apis: ['Date'], now: 1_000_000 });
});

afterEach(() => {
  mock.timers.reset();
  delete globalThis.AudioContext;
});

describe('playSound', () => {
  test('volume ticks closer than 70 ms to the last sound are dropped', async () => {
    for (const [first, gap, second, plays] of [
      ['volume', 50, 'volume', [true, false]],
      ['volume', 80, 'volume', [true, true]],
      ['open', 50, 'volume', [true, false]],
      ['open', 80, 'volume', [true, true]],
      ['volume', 10, 'open', [true, true]],
    ]) {
      const { playSound } = await soundsModule();
      const a = await playSound(first);
      mock.timers.tick(gap);
      const b = await playSound(second);
      assert.deepEqual([a, b], plays, `${first} then ${second} ${gap} ms later`);
    }
  });

  test('a dropped tick does not move the gap on', async () => {
    const { playSound } = await soundsModule();
    assert.equal(await playSound('volume'), true);
    mock.timers.tick(50);
    assert.equal(await playSound('volume'), false);
    mock.timers.tick(30);
    assert.equal(await playSound('volume'), true, '80 ms after the last sound that played');
  });

  test('the settings switch sounds and groups off', async () => {
    for (const [sounds, name, plays] of [
      [{ enabled: true, off: ['toggle'] }, 'toggleOff', false],
      [{ enabled: true, off: ['toggle'] }, 'toggleOn', false],
      [{ enabled: true, off: ['toggleOff'] }, 'toggleOff', true],
      [{ enabled: true, off: ['open'] }, 'close', true],
      [{ enabled: false, off: [] }, 'open', false],
    ]) {
      const { playSound } = await soundsModule({ sounds });
      assert.equal(await playSound(name), plays, `${name} with ${JSON.stringify(sounds)}`);
    }
  });

  test('sound_quiet silences when it answers true and does not when it fails', async () => {
    for (const [quiet, plays] of [
      [() => true, false],
      [() => false, true],
      [() => 'yes', true],
      [
        () => {
          throw 'sound_quiet is not available yet.';
        },
        true,
      ],
    ]) {
      const { playSound } = await soundsModule({ quiet });
      assert.equal(await playSound('notify'), plays, String(quiet));
      assert.equal(played().length, plays ? 2 : 0);
      FakeAudioContext.made = [];
    }
  });

  test('no sound before the settings arrive, then every change counts', async () => {
    bridge = fakeBridge({ answer: (name) => (name === 'get_settings' ? new Promise(() => {}) : false) });
    setBridge(bridge);
    fresh += 1;
    const { playSound } = await import(`../src/lib/sounds.js?case=${fresh}`);
    assert.equal(await playSound('open'), false);
    assert.ok(!bridge.calls.some((c) => c.name === 'sound_quiet'), 'quiet is not asked without settings');
    bridge.emit('settings://changed', { sounds: { enabled: true, off: [] } });
    assert.equal(await playSound('open'), true);
    bridge.emit('settings://changed', { sounds: { enabled: true, off: ['open'] } });
    assert.equal(await playSound('open'), false);
  });

  test('a failing settings read leaves the page silent', async () => {
    bridge = fakeBridge({
      answer: () => {
        throw 'get_settings failed';
      },
    });
    setBridge(bridge);
    fresh += 1;
    const { playSound } = await import(`../src/lib/sounds.js?case=${fresh}`);
    await settle();
    assert.equal(await playSound('open'), false);
  });
});

describe('prepareSound', () => {
  test('opens the one context the sound then plays on, silent, and only for a sound that is on', async () => {
    for (const [sounds, name, opens] of [
      [{ enabled: true, off: [] }, 'signin', true],
      [{ enabled: false, off: [] }, 'signin', false],
      [{ enabled: true, off: ['signin'] }, 'signin', false],
      [{ enabled: true, off: [] }, 'no-such-sound', false],
    ]) {
      FakeAudioContext.made = [];
      const { prepareSound, playSound } = await soundsModule({ sounds });
      prepareSound(name);
      assert.equal(FakeAudioContext.made.length, opens ? 1 : 0, `${name} with ${JSON.stringify(sounds)}`);
      assert.equal(played().length, 0, 'preparing plays nothing');
      if (opens) {
        assert.equal(await playSound(name), true);
        assert.equal(FakeAudioContext.made.length, 1, 'the sound plays on the prepared context');
        assert.equal(played().length, 3);
      }
    }
  });

  test('no audio device and no settings yet are silent, not an error', async () => {
    const { prepareSound } = await soundsModule();
    globalThis.AudioContext = class {
      constructor() {
        throw new Error('no device');
      }
    };
    assert.doesNotThrow(() => prepareSound('signin'));
    bridge = fakeBridge({ answer: (name) => (name === 'get_settings' ? new Promise(() => {}) : false) });
    setBridge(bridge);
    fresh += 1;
    globalThis.AudioContext = FakeAudioContext;
    FakeAudioContext.made = [];
    const early = await import(`../src/lib/sounds.js?case=${fresh}`);
    early.prepareSound('signin');
    assert.equal(FakeAudioContext.made.length, 0);
  });
});

describe('playTone', () => {
  test('soft voices are sines on one kept context with the listed envelopes', async () => {
    const { playTone } = await soundsModule();
    playTone('open', 'soft', 0.8);
    playTone('volume', 'soft', 2);
    assert.equal(FakeAudioContext.made.length, 1, 'one context for the page');
    const [ctx] = FakeAudioContext.made;
    const [a, b, c] = ctx.oscillators;
    assert.deepEqual([a.type, a.frequency.value, b.frequency.value, c.frequency.value], ['sine', 523, 784, 1320]);
    const close = (x, y) => assert.ok(Math.abs(x - y) < 1e-9, `${x} is not ${y}`);
    close(b.from, 5 + 0.01 + 0.06);
    close(b.until, 5.07 + 0.16 * 1.7 + 0.05);
    const masters = ctx.gains.filter((g) => g.to === ctx.destination).map((g) => g.gain.value);
    assert.deepEqual(masters, [0.4, 0.5], 'volume clamped to 1, halved');
    const voiceGain = b.to.gain.ramps;
    assert.deepEqual(voiceGain.map((r) => r[0]), ['set', 'linear', 'exp']);
    close(voiceGain[1][1], 0.45);
    close(voiceGain[1][2], 5.07 + 0.008);
    close(voiceGain[2][1], 0.0008);
    close(voiceGain[2][2], 5.07 + 0.16);
  });

  test('glass voices are triangles an octave up that decay 1.6 times slower', async () => {
    const { playTone } = await soundsModule();
    playTone('volume', 'glass', 0.45);
    const [osc] = FakeAudioContext.made[0].oscillators;
    assert.equal(osc.type, 'triangle');
    assert.equal(osc.frequency.value, 2640);
    const [, , decay] = osc.to.gain.ramps;
    assert.ok(Math.abs(decay[2] - (5.01 + 0.05 * 1.6)) < 1e-9);
  });

  test('no audio device is silent, not an error', async () => {
    const { playTone, playSound } = await soundsModule();
    globalThis.AudioContext = class {
      constructor() {
        throw new Error('no device');
      }
    };
    assert.doesNotThrow(() => playTone('open'));
    assert.equal(await playSound('close'), true);
  });

  test('the output is closed once its sounds have ended and a quiet spell passed, and a new one opens for the next', async () => {
    const again = await soundsModule();
    const { playTone, k_output_idle_ms } = await soundsModule();
    mock.timers.reset();
    mock.timers.enable({ apis: ['Date', 'setTimeout'], now: 1_000_000 });
    playTone('timer');
    const context = FakeAudioContext.made[0];
    // The timer's last voice ends 0.5 + 0.8 * 1.7 + 0.05 s after it starts.
    mock.timers.tick(1910 + k_output_idle_ms - 1);
    assert.equal(context.state, 'running');
    playTone('volume');
    mock.timers.tick(k_output_idle_ms);
    assert.equal(context.state, 'running', 'a later sound moves the release on');
    mock.timers.tick(200);
    assert.equal(context.state, 'closed');
    playTone('open');
    assert.equal(FakeAudioContext.made.length, 2, 'the next sound opens a new output');
    const next = FakeAudioContext.made[1];
    assert.equal(next.state, 'running');
    assert.equal(next.oscillators.length, 2, 'and plays on it');
    assert.equal(context.oscillators.length, 4, 'nothing more on the closed one');
    mock.timers.tick(400 + k_output_idle_ms);
    assert.equal(next.state, 'closed');

    again.prepareSound('open');
    const prepared = FakeAudioContext.made[2];
    mock.timers.tick(k_output_idle_ms - 1);
    assert.equal(prepared.state, 'running');
    mock.timers.tick(1);
    assert.equal(prepared.state, 'closed', 'a prepared output that stays silent is let go too');
  });

  test('the catalogue lists the settings view rows in order', async () => {
    const { soundCatalogue, soundVoices } = await soundsModule();
    assert.deepEqual(
      soundCatalogue.map(([name]) => name),
      ['open', 'close', 'notify', 'volume', 'toggleOn', 'timer', 'signin'],
    );
    assert.ok(soundCatalogue.every(([name]) => soundVoices[name]));
  });
});
