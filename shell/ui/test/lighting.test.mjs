import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  colourSend,
  fillPlaceholders,
  initialColours,
  k_presets,
  matchEffects,
  presetParams,
  settingValues,
  swatchBackground,
} from '../src/lib/lighting.js';

const theme = { accent: '#112233', muted: '#445566' };

test('presets fill the first placeholder of each value from the theme', () => {
  assert.equal(k_presets.length, 16);
  const wave = k_presets.find((p) => p.name === 'Theme wave');
  assert.deepEqual(presetParams(wave, theme), {
    color1: '#112233',
    color2: '#445566',
    direction: 'Side to Side',
    speed: '10',
  });
  assert.equal(fillPlaceholders('{accent}-{accent}', theme), '#112233-{accent}');
  assert.equal(fillPlaceholders('$&{accent}', { accent: '$&x' }), '$&$&x');
  assert.equal(swatchBackground(['#000000']), '#000000');
  assert.equal(swatchBackground(['#1', '#2']), 'linear-gradient(90deg, #1, #2)');
});

test('effect search needs every word in the name, description and tags', () => {
  const effects = [
    { name: 'Rain', description: 'drops', tags: ['Audio'], kind: 'built-in' },
    { name: 'Audio Rain', description: '', tags: [], kind: 'library' },
    { name: 'Rainbow', description: 'colours', tags: ['Ambient'], kind: 'library' },
    { name: 'Pulse', description: 'audio beat', tags: [], kind: 'yours' },
  ];
  const names = (list) => list.map((e) => e.name);
  assert.deepEqual(names(matchEffects(effects, '  RAIN   audio ')), ['Rain', 'Audio Rain']);
  assert.deepEqual(names(matchEffects(effects, 'rain audio', 'library')), ['Audio Rain']);
  assert.deepEqual(names(matchEffects(effects, '', 'yours')), ['Pulse']);
  const many = Array.from({ length: 130 }, (_, i) => ({ name: `E${i}`, tags: [], kind: 'library' }));
  assert.equal(matchEffects(many, '').length, 120);
});

test('Apply colour halves the wave speed and sends the solid speed as is', () => {
  assert.deepEqual(colourSend('wave', '#a', '#b', 31).params, {
    color1: '#a',
    color2: '#b',
    direction: 'Side to Side',
    speed: '16',
  });
  assert.equal(colourSend('wave', '#a', '#b', 30).params.speed, '15');
  assert.deepEqual(colourSend('solid', '#a', '#b', 31), {
    display: 'Your colour',
    effect: 'Solid Color',
    params: { color: '#a', breathe: 'false', speed: '31' },
  });
  assert.equal(colourSend('breathe', '#a', '#b', 0).params.breathe, 'true');
});

test('starting values come from the last sent effect, else the defaults', () => {
  const effect = {
    name: 'Fire',
    settings: [
      { id: 'on', kind: 'boolean', default: '1' },
      { id: 'off', kind: 'boolean', default: 'no' },
      { id: 'speed', kind: 'number', default: '5' },
    ],
  };
  assert.deepEqual(settingValues(effect, { rgbLast: 'Other', rgbParams: { speed: '9' } }), {
    on: 'true',
    off: 'false',
    speed: '5',
  });
  assert.equal(settingValues(effect, { rgbLast: 'Fire', rgbParams: { speed: '9' } }).speed, '9');
  assert.deepEqual(initialColours({ rgbParams: { color1: '#1' }, theme }), { first: '#1', second: '#00d4c8' });
  assert.deepEqual(initialColours({ rgbParams: {}, theme }), { first: '#112233', second: '#00d4c8' });
});
