// The timetable: a week of lessons, the day's shown with how far each has run, edited in place.

import { useEffect, useRef, useState } from 'preact/hooks';
import {
  addLesson,
  cleanTimetable,
  copiedNote,
  k_store,
  k_week,
  k_week_short,
  lessonMarks,
  loadTimetable,
  shownDays,
  stepDay,
  timetableStatus,
  weekIndex,
} from '../../lib/toys.js';
import { useMinuteClock } from './hooks.js';
import { useStored } from './toyStorage.js';

function TimetableEditor({ tt, startDay, onSave, onCancel }) {
  const [draft, setDraft] = useState(() => ({ days: tt.days.map((d) => d.map((l) => ({ ...l }))), weekend: tt.weekend }));
  const [day, setDay] = useState(startDay);
  const [copying, setCopying] = useState(null);
  const [note, setNote] = useState('');
  useEffect(() => {
    if (!note) return undefined;
    const t = setTimeout(() => setNote(''), 2500);
    return () => clearTimeout(t);
  }, [note]);
  const lessons = draft.days[day];
  const setLessons = (next) => setDraft((d) => ({ ...d, days: d.days.map((l, i) => (i === day ? next : l)) }));
  const edit = (i, key, value) => setLessons(lessons.map((l, j) => (j === i ? { ...l, [key]: value } : l)));
  const toggleWeekend = () =>
    setDraft((d) => {
      if (d.weekend && day >= 5) setDay(0);
      return { ...d, weekend: !d.weekend };
    });
  const copy = () => {
    const targets = [...copying];
    setDraft((d) => ({ ...d, days: d.days.map((l, i) => (targets.includes(i) ? lessons.map((x) => ({ ...x })) : l)) }));
    setNote(copiedNote(targets));
    setCopying(null);
  };
  return (
    <div class="tt-editor" data-no-drag="">
      <div class="tt-tabs">
        {shownDays(draft).map((d) => (
          <button type="button" key={d} class={d === day ? 'on' : ''} onClick={() => setDay(d)}>
            {k_week_short[d]} <small>{draft.days[d].length}</small>
          </button>
        ))}
      </div>
      <div class="tt-rows">
        {lessons.map((l, i) => (
          <div class="tt-row" key={i}>
            <input class="tt-subject" maxLength={40} placeholder="Subject" value={l.subject} onInput={(e) => edit(i, 'subject', e.currentTarget.value)} />
            <input class="tt-room" maxLength={20} placeholder="Room" value={l.room} onInput={(e) => edit(i, 'room', e.currentTarget.value)} />
            <input type="time" value={l.start} onInput={(e) => edit(i, 'start', e.currentTarget.value)} />
            <input type="time" value={l.end} onInput={(e) => edit(i, 'end', e.currentTarget.value)} />
            <button type="button" title="Remove" onClick={() => setLessons(lessons.filter((_, j) => j !== i))}>
              ✕
            </button>
          </div>
        ))}
      </div>
      <div class="tt-actions">
        <button type="button" class="btn" disabled={lessons.length >= 14} onClick={() => setLessons(addLesson(lessons))}>
          Add lesson
        </button>
        <button type="button" class="btn" onClick={() => setCopying(copying ? null : new Set())}>
          Copy this day to…
        </button>
        <button type="button" class="btn" onClick={toggleWeekend}>
          {draft.weekend ? 'Hide Saturday and Sunday' : 'Add Saturday and Sunday'}
        </button>
      </div>
      {copying && (
        <div class="tt-copy">
          {shownDays(draft)
            .filter((d) => d !== day)
            .map((d) => (
              <label key={d}>
                <input
                  type="checkbox"
                  checked={copying.has(d)}
                  onChange={() => {
                    const next = new Set(copying);
                    if (next.has(d)) next.delete(d);
                    else next.add(d);
                    setCopying(next);
                  }}
                />
                {k_week_short[d]}
              </label>
            ))}
          <button type="button" class="btn" disabled={!copying.size} onClick={copy}>
            Copy
          </button>
        </div>
      )}
      {note && <div class="tt-note">{note}</div>}
      <div class="tt-actions">
        <button type="button" class="btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" class="btn primary" onClick={() => onSave(cleanTimetable(draft))}>
          Save
        </button>
      </div>
    </div>
  );
}

export function Timetable() {
  const [tt, setTt] = useStored(k_store.timetable, loadTimetable);
  const now = useMinuteClock();
  const today = weekIndex(now);
  const [day, setDay] = useState(today);
  const [editing, setEditing] = useState(false);
  const list = useRef(null);
  useEffect(() => setDay(today), [today]);
  const minutes = now.getHours() * 60 + now.getMinutes();
  const lessons = tt.days[day];
  const marks = day === today ? lessonMarks(lessons, minutes) : lessons.map(() => ({ mark: '', fill: 0 }));
  useEffect(() => {
    const at = marks.findIndex((m) => m.mark === 'now' || m.mark === 'next');
    list.current?.children[at]?.scrollIntoView?.({ block: 'start' });
  }, [day, minutes, editing]);
  if (editing) {
    return (
      <TimetableEditor
        tt={tt}
        startDay={shownDays(tt).includes(day) ? day : 0}
        onCancel={() => setEditing(false)}
        onSave={(next) => {
          setTt(next);
          setEditing(false);
        }}
      />
    );
  }
  if (tt.days.every((d) => !d.length)) {
    return (
      <div class="tt-empty">
        <strong>Your timetable</strong>
        <span>Add your lessons once and see what's next at a glance.</span>
        <button type="button" class="btn primary" onClick={() => setEditing(true)}>
          {' '}
          Set it up
        </button>
      </div>
    );
  }
  const status = timetableStatus(tt, day, today, minutes);
  return (
    <div class="timetable">
      <div class="tt-head">
        <button type="button" aria-label="Previous day" onClick={() => setDay(stepDay(tt, day, -1))}>
          ‹
        </button>
        <button type="button" class="tt-day" onClick={() => setDay(today)}>
          {k_week[day]}
        </button>
        <button type="button" aria-label="Next day" onClick={() => setDay(stepDay(tt, day, 1))}>
          ›
        </button>
        <button type="button" class="tt-gear" title="Edit the timetable" onClick={() => setEditing(true)}>
          ⚙
        </button>
      </div>
      <div class="tt-status">
        <strong>{status.first}</strong>
        {status.second && <span>{status.second}</span>}
      </div>
      <div class="tt-list" ref={list}>
        {lessons.length === 0 && <div class="tt-none">Nothing on {k_week[day]}.</div>}
        {lessons.map((l, i) => (
          <div class={`tt-lesson ${marks[i].mark}`} key={i}>
            <span class="tt-times">
              {l.start}–{l.end}
            </span>
            <span class="tt-subject">{l.subject || 'Lesson'}</span>
            <span class="tt-room">{l.room}</span>
            {marks[i].mark === 'now' && (
              <span class="tt-bar">
                <span style={{ width: `${marks[i].fill * 100}%` }} />
              </span>
            )}
          </div>
        ))}
      </div>
    </div>
  );
}
