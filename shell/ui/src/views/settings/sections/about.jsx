// The "About this PC" page: the system card, the running version, the support report with its
// copy and log-folder buttons, and the newest lines of the log.

import { useEffect, useState } from 'preact/hooks';
import { api, errorText } from '../../../lib/api.js';
import { copyText } from '../../../lib/clipboard.js';
import { Icon } from '../../../lib/icons.js';
import { k_text_logo } from '../../../lib/SkyWidgets.jsx';
import { Notice } from '../../../lib/ui.js';
import { fetchLines } from '../../../lib/widgetFacts.js';
import { logLines, reportRows, reportText } from '../aboutModel.js';

const ignore = () => {};

// A command's answer as { value } or { error }, null while it is asked.
function useAnswer(call) {
  const [answer, setAnswer] = useState(null);
  const ask = () => {
    let live = true;
    call().then(
      (value) => live && setAnswer({ value }),
      (e) => live && setAnswer({ error: errorText(e) }),
    );
    return () => {
      live = false;
    };
  };
  useEffect(ask, []);
  return [answer, ask];
}

function Card({ title, desc, actions, children }) {
  return (
    <div class="section about-card">
      <header class="section-head">
        <div class="section-titles">
          <h2>{title}</h2>
          {desc && <p class="muted">{desc}</p>}
        </div>
        {actions && <div class="section-actions">{actions}</div>}
      </header>
      {children}
    </div>
  );
}

function SystemCard({ facts, version }) {
  const card = facts?.value ? fetchLines(facts.value) : null;
  return (
    <Card title="This PC" desc={version ? `Vyreshell ${version}` : 'Vyreshell'}>
      {!facts && <p class="muted">Reading this PC…</p>}
      {facts?.error && <Notice kind="error">{facts.error}</Notice>}
      {card && (
        <div class="about-fetch">
          <pre class="about-logo" aria-hidden="true">
            {k_text_logo}
          </pre>
          <div class="about-lines">
            <div class="about-title">{card.title}</div>
            <div class="about-rule">{card.rule}</div>
            {card.lines.map((line, i) => (
              <div class="about-line" key={i}>
                {line}
              </div>
            ))}
          </div>
        </div>
      )}
    </Card>
  );
}

export default function About() {
  const [facts] = useAnswer(() => api.sysfetch());
  const [version] = useAnswer(() => api.appVersion());
  const [report, reload] = useAnswer(() => api.diagnostics());
  const [notice, setNotice] = useState(null);
  const rows = reportRows(report?.value);
  const log = logLines(report?.value);

  const copy = () => {
    if (!report?.value) return;
    setNotice(
      copyText(reportText(report.value))
        ? { kind: 'ok', text: 'Diagnostics copied. Paste them into your message to support.' }
        : { kind: 'error', text: "The clipboard can't be reached from here." },
    );
  };
  const buttons = (
    <>
      <button type="button" class="btn" disabled={!report?.value} onClick={copy}>
        Copy diagnostics
      </button>
      <button type="button" class="btn" onClick={() => api.openLogFolder().catch(ignore)}>
        <Icon name="folder" size={14} /> Open log folder
      </button>
    </>
  );

  return (
    <div class="about">
      <SystemCard facts={facts} version={version?.value} />
      <Card title="Diagnostics" desc="A short report for support: versions, screen, your setup and the log's newest lines." actions={buttons}>
        {!report && <p class="muted">Gathering the report…</p>}
        {report?.error && <Notice kind="error">{report.error}</Notice>}
        {rows.length > 0 && (
          <dl class="about-report">
            {rows.map(([label, value]) => (
              <div class="about-fact" key={label}>
                <dt class="muted">{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
        )}
        {notice && <Notice kind={notice.kind}>{notice.text}</Notice>}
      </Card>
      <Card
        title="Log"
        desc="The newest lines of Vyreshell's log, newest last."
        actions={
          <button type="button" class="btn" onClick={() => (setNotice(null), reload())}>
            <Icon name="refresh" size={14} /> Refresh
          </button>
        }
      >
        {report?.value && !log.length && <p class="muted">The log has no lines yet.</p>}
        {log.length > 0 && <pre class="mono about-log">{log.join('\n')}</pre>}
      </Card>
    </div>
  );
}
