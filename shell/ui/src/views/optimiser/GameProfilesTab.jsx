// The optimiser's Game profiles tab: the profiles of the settings record, each switching the
// primary display while its game runs, and the form that adds one.
import { useEffect, useState } from 'preact/hooks';
import { api } from '../../lib/api.js';
import { Icon } from '../../lib/icons.js';
import { TabStyle } from './tabStyle.jsx';
import { Notice, Row, Section, Select, Toggle } from '../../lib/ui.js';
import { useEditableSettings } from '../../lib/useEditableSettings.js';
import {
  canAddProfile,
  driverLacks,
  k_game_presets,
  k_scaling_choices,
  newProfileForm,
  numberOf,
  parseSize,
  pickRunning,
  primaryModes,
  profileResolutions,
  resolutions,
  sizeText,
} from '../../lib/displayModes.js';

const input = 'padding:5px 8px;border-radius:var(--radius);border:1px solid var(--border);background:rgba(var(--ink-rgb),.04);color:var(--fg);font:inherit';

function ProfileRow({ profile, index, choices, set, remove }) {
  return (
    <div class="game-profile" style="display:flex;gap:10px;align-items:center;flex-wrap:wrap;padding:8px 0;border-bottom:1px solid var(--border)">
      <Toggle value={profile.enabled} onChange={(v) => set(['games', index, 'enabled'], v)} />
      <div style="flex:1;min-width:140px">
        <b>{profile.name}</b>
        <div class="mono muted" style="font-size:11px">
          {profile.exe}
        </div>
      </div>
      <Select
        value={sizeText(profile.width, profile.height)}
        options={profileResolutions(profile, choices)}
        onChange={(text) => {
          const size = parseSize(text);
          if (size) set(['games', index], { ...profile, width: size.width, height: size.height });
        }}
      />
      <Select value={profile.scaling} options={k_scaling_choices} onChange={(v) => set(['games', index, 'scaling'], v)} />
      <label title="Switch back while you alt-tab out of the game" style="font-size:12px">
        <input type="checkbox" checked={!!profile.foregroundOnly} onChange={(e) => set(['games', index, 'foregroundOnly'], e.currentTarget.checked)} /> only while
        in front
      </label>
      <button type="button" class="btn danger small" aria-label="Remove" onClick={remove}>
        <Icon name="close" size={12} />
      </button>
    </div>
  );
}

export default function GameProfilesTab() {
  const { settings, set } = useEditableSettings();
  const [choices, setChoices] = useState([]);
  const [running, setRunning] = useState([]);
  const [form, setForm] = useState(newProfileForm);

  useEffect(() => {
    api.displayMonitors().then(
      (answer) => setChoices(resolutions(primaryModes(answer.monitors))),
      () => {},
    );
    api.runningGames().then(
      (list) => setRunning(Array.isArray(list) ? list : []),
      () => {},
    );
  }, []);

  const games = settings?.games || [];
  const edit = (patch) => setForm((f) => ({ ...f, ...patch }));
  return (
    <div class="opt-tab game-profiles-tab">
      <TabStyle />
      <Section
        title="Game profiles"
        desc="While a game runs, the screen switches to its resolution; when it closes, it switches back. The switch is temporary: a crash or restart always brings your desktop mode back."
      >
        {games.length === 0 ? <p class="muted">No profiles yet.</p> : null}
        {games.map((p, i) => (
          <ProfileRow
            key={`${i}:${p.exe}`}
            profile={p}
            index={i}
            choices={choices}
            set={set}
            remove={() => set(['games'], games.filter((_, j) => j !== i))}
          />
        ))}
      </Section>
      <Section title="Add a game">
        <div class="chips" style="margin-bottom:8px">
          {k_game_presets.map(([name, exe]) => (
            <button type="button" key={exe} class={form.exe === exe ? 'chip on' : 'chip'} onClick={() => edit({ name, exe })}>
              {name}
            </button>
          ))}
        </div>
        {running.length ? (
          <Row label="Running now" desc="Pick the game's process if it's open">
            <Select
              value=""
              options={[['', 'Choose…'], ...running.map((exe) => [exe, exe])]}
              onChange={(exe) => {
                if (exe) setForm((f) => pickRunning(f, exe));
              }}
            />
          </Row>
        ) : null}
        <Row label="Name">
          <input class="profile-name" style={input} value={form.name} onInput={(e) => edit({ name: e.currentTarget.value })} />
        </Row>
        <Row label="Program file" desc="The game's .exe name, as shown in Task Manager → Details">
          <input class="profile-exe mono" style={input} value={form.exe} onInput={(e) => edit({ exe: e.currentTarget.value.trim() })} />
        </Row>
        <Row label="Resolution">
          <div style="display:flex;gap:6px;align-items:center">
            <input
              class="profile-width"
              style={`${input};width:70px`}
              inputmode="numeric"
              value={String(form.width)}
              onInput={(e) => edit({ width: numberOf(e.currentTarget.value) })}
            />
            ×
            <input
              class="profile-height"
              style={`${input};width:70px`}
              inputmode="numeric"
              value={String(form.height)}
              onInput={(e) => edit({ height: numberOf(e.currentTarget.value) })}
            />
            <Select
              value=""
              options={[['', 'or pick…'], ...choices.map((c) => [c, c])]}
              onChange={(text) => {
                const size = parseSize(text);
                if (size) edit(size);
              }}
            />
          </div>
        </Row>
        <Row label="Scaling">
          <Select value={form.scaling} options={k_scaling_choices} onChange={(v) => edit({ scaling: v })} />
        </Row>
        {driverLacks(form, choices) ? (
          <Notice kind="warn">
            {`Your graphics driver doesn't offer ${sizeText(form.width, form.height)} yet, so this profile would fail. Add it as a custom resolution first (see the Display tab).`}
          </Notice>
        ) : null}
        <button
          type="button"
          class="btn primary add-profile"
          disabled={!canAddProfile(form)}
          onClick={() => set(['games'], [...games, { ...form }])}
        >
          Add profile
        </button>
        <p class="muted" style="font-size:12px">
          Games are recognised only by reading the list of running programs every 2 seconds. Vyreshell never injects into, hooks or reads a game, so
          anti-cheats (Vanguard, Easy Anti-Cheat, BattlEye) have nothing to object to.
        </p>
      </Section>
    </div>
  );
}
