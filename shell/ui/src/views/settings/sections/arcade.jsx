// The arcade page's body: the home grid, or the game picked from it. Each game is its own chunk,
// loaded when it is first picked; going back drops the game's state and draws the home again.

import { useEffect, useState } from 'preact/hooks';
import Home from '../arcade/Home.jsx';
import { ArcadeBack } from '../arcade/shared.js';
import { setArcadeUnlocked } from '../storage.js';

const k_loaders = {
  snake: () => import('../arcade/Snake.jsx'),
  g2048: () => import('../arcade/Game2048.jsx'),
  tycoon: () => import('../arcade/Tycoon.jsx'),
  bricks: () => import('../arcade/Bricks.jsx'),
  flight: () => import('../arcade/Flight.jsx'),
  meteors: () => import('../arcade/Meteors.jsx'),
  blocks: () => import('../arcade/Blocks.jsx'),
  pong: () => import('../arcade/Pong.jsx'),
  invaders: () => import('../arcade/Invaders.jsx'),
  stack: () => import('../arcade/Stack.jsx'),
  skyhop: () => import('../arcade/SkyHop.jsx'),
  c4: () => import('../arcade/Connect4.jsx'),
  words: () => import('../arcade/WordGuess.jsx'),
  typerain: () => import('../arcade/TypeRain.jsx'),
  mines: () => import('../arcade/Mines.jsx'),
  pairs: () => import('../arcade/Pairs.jsx'),
  slide: () => import('../arcade/Slide.jsx'),
  lights: () => import('../arcade/Lights.jsx'),
  noughts: () => import('../arcade/Noughts.jsx'),
  run: () => import('../arcade/Run.jsx'),
  echo: () => import('../arcade/Echo.jsx'),
  moles: () => import('../arcade/Moles.jsx'),
  maze: () => import('../arcade/Maze.jsx'),
  sudoku: () => import('../arcade/Sudoku.jsx'),
};

function Game({ id }) {
  const [loaded, setLoaded] = useState(null);
  useEffect(() => {
    let live = true;
    setLoaded(null);
    const load = k_loaders[id];
    if (!load) return undefined;
    load().then(
      (module) => live && setLoaded({ View: module.default }),
      (e) => console.error(`The ${id} game did not load: ${e?.message ?? e}`),
    );
    return () => {
      live = false;
    };
  }, [id]);
  if (!loaded) return null;
  return <loaded.View />;
}

export default function ArcadeSection() {
  const [picked, setPicked] = useState(null);
  return (
    <ArcadeBack.Provider value={() => setPicked(null)}>
      {picked ? <Game key={picked} id={picked} /> : <Home onPick={setPicked} onHide={() => setArcadeUnlocked(false)} />}
    </ArcadeBack.Provider>
  );
}
