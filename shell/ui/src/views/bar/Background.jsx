// The bar's moving background: a clean sheen or one of the bar's scenes.

import { useRef } from 'preact/hooks';
import { useScene } from '../../lib/scenes.js';
import { barScenes } from '../barScenes.js';

export function BarBackground({ fx, island }) {
  if (fx === 'clean') return <span class="bar-fx bar-fx-clean" />;
  if (!Object.hasOwn(barScenes, fx || '')) return null;
  return <SceneCanvas fx={fx} island={island} />;
}

function SceneCanvas({ fx, island }) {
  const canvas = useRef(null);
  const [factory, fps] = barScenes[fx];
  useScene(canvas, factory, { fps, area: 'bar', warm: 30, deps: [fx] });
  return <canvas class={island ? 'bar-fx island-fx' : 'bar-fx'} ref={canvas} />;
}
