import assert from 'node:assert/strict';
import { test } from 'node:test';
import { applyPause, freezeFrame, liveSource } from '../src/views/liveWallModel.js';

test('what a source path plays', () => {
  const cases = [
    ['', 'none', ''],
    [null, 'none', ''],
    ['vyre:live/clip.mp4', 'none', ''],
    ['/home/u/Videos/Clip.MP4', 'video', 'asset://localhost/%2Fhome%2Fu%2FVideos%2FClip.MP4'],
    ['/home/u/loop.webm', 'video', 'asset://localhost/%2Fhome%2Fu%2Floop.webm'],
    ['/home/u/Cat #1.GIF', 'image', 'asset://localhost/%2Fhome%2Fu%2FCat%20%231.GIF'],
    ['/home/u/gif.mp4', 'video', 'asset://localhost/%2Fhome%2Fu%2Fgif.mp4'],
  ];
  for (const [path, kind, url] of cases) assert.deepEqual(liveSource(path), { kind, url }, String(path));
});

test('a pause stops the video and a resume plays it, a refused play stays quiet', async () => {
  const calls = [];
  let refuse = false;
  const video = {
    pause: () => calls.push('pause'),
    play: () => {
      calls.push('play');
      return refuse ? Promise.reject(new Error('NotAllowedError')) : Promise.resolve();
    },
  };
  applyPause(video, true);
  applyPause(video, false);
  refuse = true;
  applyPause(video, false);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(calls, ['pause', 'play', 'play']);
  applyPause(null, true);
});

test('a frozen image keeps its current frame at its natural size', () => {
  const drawn = [];
  const canvas = { width: 0, height: 0, getContext: () => ({ drawImage: (...a) => drawn.push(a) }) };
  const image = { naturalWidth: 320, naturalHeight: 200 };
  assert.equal(freezeFrame(image, canvas), true);
  assert.deepEqual([canvas.width, canvas.height], [320, 200]);
  assert.deepEqual(drawn, [[image, 0, 0]]);
  assert.equal(freezeFrame(image, { getContext: () => null }), false);
  assert.equal(freezeFrame(null, canvas), false);
});
