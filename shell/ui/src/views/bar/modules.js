// Every module the bar can show, by the name the settings list it under.

import { Battery, Bluetooth, Control, Cpu, Disk, Network, Ram, Tray, Visualiser, Volume } from './SystemModules.jsx';
import { Clock, Keyboard, Weather } from './TimeModules.jsx';
import { Launcher, Layout, Media, Title, Workspaces } from './WindowModules.jsx';

export const k_modules = {
  launcher: Launcher,
  workspaces: Workspaces,
  layout: Layout,
  title: Title,
  media: Media,
  clock: Clock,
  weather: Weather,
  tray: Tray,
  keyboard: Keyboard,
  bluetooth: Bluetooth,
  disk: Disk,
  visualiser: Visualiser,
  control: Control,
  network: Network,
  cpu: Cpu,
  ram: Ram,
  battery: Battery,
  volume: Volume,
};
