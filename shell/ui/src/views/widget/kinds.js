// Which component draws each widget kind.

import { Stickman } from './Stickman.jsx';
import {
  Fetch,
  Focus,
  Lava,
  Media,
  Monitor,
  MoonKind,
  Note,
  Rain,
  Today,
  Todo,
  User,
  Visualiser,
  Weather,
  WorldClockKind,
} from './SystemKinds.jsx';
import { Clock, Countdown, Progress } from './TimeKinds.jsx';
import { Decide } from './Decide.jsx';
import { Doodle } from './Doodle.jsx';
import { Games } from './Games.jsx';
import { Pet } from './Pet.jsx';
import { Timetable } from './Timetable.jsx';

const k_views = {
  today: Today,
  clock: Clock,
  monitor: Monitor,
  weather: Weather,
  media: Media,
  focus: Focus,
  todo: Todo,
  buddy: Stickman,
  note: Note,
  countdown: Countdown,
  timetable: Timetable,
  progress: Progress,
  pet: Pet,
  doodle: Doodle,
  games: Games,
  decide: Decide,
  worldclock: WorldClockKind,
  moon: MoonKind,
  fetch: Fetch,
  user: User,
  visualiser: Visualiser,
  rain: Rain,
  lava: Lava,
};

export const kindView = (kind) => k_views[kind];
export const drawnKinds = Object.freeze(Object.keys(k_views));
