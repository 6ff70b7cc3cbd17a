// The arcade's home: its line, the "Hide Arcade" button and one tile per game with its result.

import { Icon } from '../../../lib/icons.js';
import { readStore } from '../storage.js';
import { k_games, tileLine } from './games.js';
import { GamePicture } from './pictures.js';
import { ensureArcadeStyle } from './style.js';

export default function Home({ onPick, onHide }) {
  ensureArcadeStyle();
  return (
    <div class="arcade-home">
      <div class="arcade-home-head">
        <p class="muted">Pick a game. Scores and progress stay on this PC.</p>
        <button type="button" class="btn" title="Hide the Arcade again" onClick={onHide}>
          Hide Arcade
        </button>
      </div>
      <div class="arcade-grid">
        {k_games.map((game, i) => {
          const line = tileLine(game.id, readStore);
          return (
            <button type="button" class="arcade-tile" key={game.id} data-game={game.id} style={{ '--i': i }} onClick={() => onPick(game.id)}>
              <div class="arcade-pic">
                <GamePicture id={game.id} />
                <div class="arcade-play">
                  <span>
                    <Icon name="play" size={18} />
                  </span>
                </div>
              </div>
              <span class="arcade-tile-name">{game.name}</span>
              <span class="arcade-tile-tag">{game.tagline}</span>
              {line ? <span class="arcade-badge">{line}</span> : null}
            </button>
          );
        })}
      </div>
    </div>
  );
}
