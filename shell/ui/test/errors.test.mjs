import assert from 'node:assert/strict';
import { test } from 'node:test';
import { consoleText, createErrorCapture, installErrorCapture } from '../src/lib/errors.js';
import { settle } from './fakes.mjs';

function capture() {
  const target = {};
  const sent = [];
  const c = createErrorCapture(target, (kind, msg) => {
    sent.push({ kind, msg });
    return Promise.resolve(null);
  });
  return { target, sent, ...c };
}

test('the ring keeps the last 50 entries', () => {
  const { target, record } = capture();
  for (let i = 1; i <= 51; i += 1) record('warn', `w${i}`);
  assert.equal(target.__vyreErrors.length, 50);
  assert.equal(target.__vyreErrors[0].msg, 'w2');
  assert.equal(target.__vyreErrors[49].msg, 'w51');
  assert.equal(typeof target.__vyreErrors[0].t, 'number');
});

test('at most 20 reports per page reach the log and warnings never do', () => {
  const { target, sent, record } = capture();
  record('warn', 'only a warning');
  for (let i = 1; i <= 21; i += 1) record(i % 2 ? 'error' : 'rejection', `e${i}`);
  assert.equal(sent.length, 20);
  assert.deepEqual(sent[0], { kind: 'error', msg: 'e1' });
  assert.deepEqual(sent[1], { kind: 'rejection', msg: 'e2' });
  assert.ok(!sent.some((s) => s.kind === 'warn'));
  assert.equal(target.__vyreErrors.at(-1).msg, 'e21', 'the 21st is still recorded');
});

test('messages carry the stack of an error and are cut to 600 characters', () => {
  const { target, sent, record } = capture();
  const e = new Error('boom');
  record('error', e);
  assert.equal(target.__vyreErrors[0].msg, `boom\n${e.stack}`.slice(0, 600));
  record('error', 'x'.repeat(700));
  assert.equal(target.__vyreErrors[1].msg.length, 600);
  assert.equal(sent[1].msg.length, 600);
  record('rejection', undefined);
  assert.equal(target.__vyreErrors[2].msg, 'undefined');
});

test('a failing or throwing report is ignored', async () => {
  const target = {};
  let calls = 0;
  const rejecting = createErrorCapture(target, () => {
    calls += 1;
    return Promise.reject('log_page failed');
  });
  rejecting.record('error', 'one');
  const throwing = createErrorCapture(target, () => {
    calls += 1;
    throw new Error('no bridge');
  });
  throwing.record('error', 'two');
  await settle();
  assert.equal(calls, 2);
  assert.deepEqual(
    target.__vyreErrors.map((e) => e.msg),
    ['one', 'two'],
  );
});

test('the installed capture records errors, rejections and console output', () => {
  const handlers = {};
  const printed = [];
  const win = {
    addEventListener: (name, fn) => (handlers[name] = fn),
    console: {
      error: (...a) => printed.push(['error', ...a]),
      warn: (...a) => printed.push(['warn', ...a]),
    },
  };
  const sent = [];
  installErrorCapture(win, (kind, msg) => (sent.push(kind), Promise.resolve()));
  handlers.error({ error: new Error('uncaught'), message: 'Uncaught Error: uncaught' });
  handlers.error({ error: null, message: 'Script error.' });
  handlers.unhandledrejection({ reason: 'Command failed.' });
  win.console.error('bad', 42, { a: 1 });
  win.console.warn('careful');
  const ring = win.__vyreErrors;
  assert.deepEqual(
    ring.map((e) => e.kind),
    ['error', 'error', 'rejection', 'error', 'warn'],
  );
  assert.ok(ring[0].msg.startsWith('uncaught\n'));
  assert.equal(ring[1].msg, 'Script error.');
  assert.equal(ring[3].msg, 'bad 42 {"a":1}');
  assert.deepEqual(sent, ['error', 'error', 'rejection', 'error']);
  assert.deepEqual(printed, [
    ['error', 'bad', 42, { a: 1 }],
    ['warn', 'careful'],
  ]);
  assert.equal(consoleText(['a', 'b']), 'a b');
});
