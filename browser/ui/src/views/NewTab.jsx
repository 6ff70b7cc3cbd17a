// The new-tab page: the clock, the greeting, the search field, the widgets and the speed dials.
import { useEffect, useState } from 'preact/hooks';
import { engineName, site_name } from '../lib/address.js';
import { clockText, greeting } from '../lib/greeting.js';
import { newTabLayer, resolvePageTheme } from '../lib/theme.js';
import { WeatherCard } from './DataWidgets.jsx';
import { TodoCard } from './Internal.jsx';

export function NewTabPage({ settings, shell, onGo, todo, saveTodo }) {
  const [now, setNow] = useState(() => new Date());
  const [text, setText] = useState('');
  useEffect(() => {
    const t = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(t);
  }, []);
  const nt = settings.newtab;
  const search = (
    <form
      class="nt-search"
      onSubmit={(e) => {
        e.preventDefault();
        if (text.trim()) onGo(text);
      }}
    >
      <input
        value={text}
        onInput={(e) => setText(e.currentTarget.value)}
        placeholder={`Search ${engineName(settings)} or type a URL`}
        aria-label="Search or type a URL"
      />
      <kbd>Enter</kbd>
    </form>
  );
  return (
    <section
      class="newtab"
      style={(() => {
        const layer = newTabLayer(nt.background, shell, resolvePageTheme(settings.appearance, shell));
        return { '--nt-background': layer.css || 'var(--bg)', '--nt-dim': String(layer.dim) };
      })()}
    >
      {nt.searchPos === 'top' && search}
      {nt.clock !== 'off' && <div class={`nt-clock ${nt.clock}`}>{clockText(now, nt)}</div>}
      {nt.greeting && <div class="nt-greeting">{greeting(now, nt.name)}</div>}
      {nt.searchPos === 'center' && search}
      {nt.widgets && nt.widgets.todo && <TodoCard todo={todo} save={saveTodo} />}
      {nt.widgets?.weather !== false && <WeatherCard newtab={nt} shell={shell} />}
      <nav class="nt-dials">
        {(nt.dials || []).map((d) => (
          <button type="button" class="nt-dial" key={d.id} onClick={() => onGo(d.url)} title={d.url}>
            <span class="nt-dial-letter">{(d.title || site_name(d.url) || '?').slice(0, 1).toUpperCase()}</span>
            <span class="nt-dial-title">{d.title || site_name(d.url)}</span>
          </button>
        ))}
      </nav>
    </section>
  );
}
