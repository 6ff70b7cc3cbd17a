// New tab page: its background, clock and greeting, search box and speed dial, and widgets.
import { useState } from 'preact/hooks';
import * as api from '../../lib/api.js';
import { percent, wallpaperNote, weatherNote, withValue } from '../../lib/settingsView.js';
import { ColourField, Row, Segmented, Slider, Switch, TextField } from './controls.jsx';

const k_kinds = [
  ['vyreshell', 'Vyreshell wallpaper'],
  ['color', 'Colour'],
  ['gradient', 'Gradient'],
  ['image', 'Image'],
  ['none', 'None'],
];
const k_clocks = [
  ['large', 'Large'],
  ['digital', 'Digital'],
  ['minimal', 'Minimal'],
  ['off', 'Off'],
];
const k_search_pos = [
  ['center', 'Centre'],
  ['top', 'Top'],
  ['hidden', 'Hidden'],
];
const k_dial_styles = [
  ['tiles', 'Tiles'],
  ['icons', 'Icons only'],
];
const k_image_filter = [{ name: 'Images', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp'] }];

function Background({ bg, put, shell }) {
  const [error, setError] = useState('');
  const choose = () => {
    setError('');
    api.chooseFile(k_image_filter).then((path) => path && put('image', path), (e) => setError(String(e)));
  };
  return (
    <section class="set-card" data-block="background">
      <h3>Background</h3>
      <Segmented label="Background" k="newtab.background.kind" note={wallpaperNote(bg, shell)} options={k_kinds} value={bg.kind} onChange={(v) => put('kind', v)} />
      {bg.kind === 'color' && <ColourField label="Colour" k="newtab.background.color" value={bg.color} onChange={(c) => put('color', c)} />}
      {bg.kind === 'gradient' && (
        <>
          <ColourField label="From" k="newtab.background.from" value={bg.from} onChange={(c) => put('from', c)} />
          <ColourField label="To" k="newtab.background.to" value={bg.to} onChange={(c) => put('to', c)} />
          <Slider label="Angle" k="newtab.background.angle" min={0} max={360} step={5} unit="°" value={bg.angle} onChange={(v) => put('angle', v)} />
        </>
      )}
      {bg.kind === 'image' && (
        <Row label="Image" note={bg.image || 'No image chosen'} k="newtab.background.image">
          <button type="button" class="set-button" onClick={choose}>
            Choose image…
          </button>
          {error && <span class="set-message">{error}</span>}
        </Row>
      )}
      {(bg.kind === 'image' || bg.kind === 'vyreshell') && (
        <>
          <Slider label="Dim" k="newtab.background.dim" min={0} max={0.8} step={0.05} value={bg.dim} format={percent} onChange={(v) => put('dim', v)} />
          <Slider label="Blur" k="newtab.background.blur" min={0} max={30} step={1} unit="px" value={bg.blur} onChange={(v) => put('blur', v)} />
        </>
      )}
    </section>
  );
}

export default function NewTabSection({ settings, set, shell }) {
  const nt = settings.newtab;
  const put = (key, value) => set(withValue(settings, ['newtab', key], value));
  const putBackground = (key, value) => set(withValue(settings, ['newtab', 'background', key], value));
  const putWidget = (key, value) => set(withValue(settings, ['newtab', 'widgets', key], value));
  const widgets = nt.widgets || {};
  return (
    <div class="set-body" data-section="newtab">
      <Background bg={nt.background} put={putBackground} shell={shell} />
      <section class="set-card" data-block="clock">
        <h3>Clock &amp; greeting</h3>
        <Segmented label="Clock" k="newtab.clock" options={k_clocks} value={nt.clock} onChange={(v) => put('clock', v)} />
        <Switch label="24-hour" k="newtab.h24" checked={nt.h24} onChange={(v) => put('h24', v)} />
        <Switch label="Seconds" k="newtab.seconds" checked={nt.seconds} onChange={(v) => put('seconds', v)} />
        <Switch label="Greeting" k="newtab.greeting" checked={nt.greeting} onChange={(v) => put('greeting', v)} />
        <TextField label="Your name" k="newtab.name" note="For the greeting (optional)." value={nt.name} onCommit={(v) => put('name', v)} />
      </section>
      <section class="set-card" data-block="search">
        <h3>Search &amp; shortcuts</h3>
        <Segmented label="Search box" k="newtab.searchPos" options={k_search_pos} value={nt.searchPos} onChange={(v) => put('searchPos', v)} />
        <Segmented label="Speed dial style" k="newtab.dialStyle" options={k_dial_styles} value={nt.dialStyle} onChange={(v) => put('dialStyle', v)} />
        <Row label="Speed dial" note="Add, edit and remove shortcuts right on the new-tab page (hover a tile → pencil).">
          <span class="set-value">{`${(nt.dials || []).length} shortcuts`}</span>
        </Row>
      </section>
      <section class="set-card" data-block="widgets">
        <h3>Widgets</h3>
        <Switch label="Weather" k="newtab.widgets.weather" note={weatherNote(nt, shell)} checked={widgets.weather !== false} onChange={(v) => putWidget('weather', v)} />
        <TextField
          label="Weather city"
          k="newtab.weatherCity"
          note="Leave empty to use Vyreshell's city."
          value={nt.weatherCity}
          placeholder={(shell && shell.weatherCity) || 'City'}
          onCommit={(v) => put('weatherCity', v)}
        />
        <Switch label="To-do list" k="newtab.widgets.todo" checked={!!widgets.todo} onChange={(v) => putWidget('todo', v)} />
      </section>
    </div>
  );
}
