// The time rules of the widgets that tell the time: the spoken clock, the countdown, the day
// progress and the greeting. Every function takes the moment it describes, so a test can give any.

const k_numbers = [
  'twelve', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten',
  'eleven', 'twelve', 'thirteen', 'fourteen', 'fifteen', 'sixteen', 'seventeen', 'eighteen',
  'nineteen', 'twenty',
];

export const k_weekdays = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
export const k_months = [
  'January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October',
  'November', 'December',
];

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

export function dayMonth(date) {
  return `${date.getDate()} ${k_months[date.getMonth()]}`;
}

function minuteWords(n) {
  if (n === 15) return 'quarter';
  if (n <= 20) return k_numbers[n];
  return `twenty-${k_numbers[n - 20]}`;
}

function hourWord(h) {
  if (h === 0) return 'midnight';
  if (h === 12) return 'noon';
  return k_numbers[h % 12];
}

function dayPart(h) {
  if (h < 5) return 'at night';
  if (h < 12) return 'in the morning';
  if (h < 17) return 'in the afternoon';
  if (h < 22) return 'in the evening';
  return 'at night';
}

// The time as spoken English in two lines, with the part of the day (or the weekday at midnight and
// noon, which say it already) and the date below.
export function wordsClock(date) {
  const h = date.getHours();
  const m = date.getMinutes();
  const named = m <= 30 ? h : (h + 1) % 24;
  const hour = hourWord(named);
  let first;
  let second;
  if (m === 0) {
    first = "It's";
    second = named === 0 || named === 12 ? hour : `${hour} o'clock`;
  } else if (m === 30) {
    first = "It's half past";
    second = hour;
  } else {
    const n = m < 30 ? m : 60 - m;
    const unit = n === 15 || n % 5 === 0 ? '' : n === 1 ? ' minute' : ' minutes';
    first = `It's ${minuteWords(n)}${unit} ${m < 30 ? 'past' : 'to'}`;
    second = hour;
  }
  const when = named === 0 || named === 12 ? k_weekdays[date.getDay()] : dayPart(named);
  return { first, second, below: `${when} · ${dayMonth(date)}` };
}

// Hands of the dial in degrees from twelve o'clock.
export function dialAngles(date) {
  const m = date.getMinutes();
  return { hour: ((date.getHours() % 12) + m / 60) * 30, minute: m * 6 };
}

// Milliseconds from `now` to the next redraw: one full minute plus a margin, so the new minute
// has surely begun.
export function untilNextMinute(now, margin = 50) {
  const ms = now.getSeconds() * 1000 + now.getMilliseconds();
  return 60000 - ms + margin;
}

const k_date = /^(\d{4})-(\d{2})-(\d{2})$/;
const k_time = /^(\d{1,2}):(\d{2})$/;

// A year-month-day text as a local date at the given hours:minutes (midnight without), or null.
export function parseLocalDate(dateText, timeText = '') {
  const d = k_date.exec(String(dateText ?? '').trim());
  if (!d) return null;
  const t = k_time.exec(String(timeText ?? '').trim());
  const [hh, mm] = t ? [Number(t[1]), Number(t[2])] : [0, 0];
  if (hh > 23 || mm > 59) return null;
  const date = new Date(Number(d[1]), Number(d[2]) - 1, Number(d[3]), hh, mm);
  if (date.getMonth() !== Number(d[2]) - 1) return null;
  return date;
}

// Days between two local calendar dates, counted on the calendar so that a summer-time change
// between them does not shift the count.
export function calendarDays(from, to) {
  const a = Date.UTC(from.getFullYear(), from.getMonth(), from.getDate());
  const b = Date.UTC(to.getFullYear(), to.getMonth(), to.getDate());
  return Math.round((b - a) / 86400000);
}

export function isoDate(date) {
  const p = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())}`;
}

// What the countdown's number style shows for the stored countdown at `now`, or null without a date.
export function countdownView(countdown, now) {
  const hasTime = k_time.test(String(countdown?.time ?? '').trim());
  const target = parseLocalDate(countdown?.date, countdown?.time);
  if (!target) return null;
  const days = calendarDays(now, target);
  let big;
  let caption;
  let today = false;
  if (days > 0) {
    big = String(days);
    caption = days === 1 ? 'day to go' : 'days to go';
  } else if (days === 0 && hasTime && target > now) {
    const minutes = Math.ceil((target - now) / 60000);
    const h = Math.floor(minutes / 60);
    big = h > 0 ? `${h}h ${minutes % 60}m` : `${minutes}m`;
    caption = 'to go today';
  } else if (days === 0) {
    big = 'Today';
    caption = "it's the day!";
    today = true;
  } else {
    big = String(-days);
    caption = days === -1 ? 'day ago' : 'days ago';
  }
  const title = String(countdown.title ?? '').trim() || 'Countdown';
  const year = target.getFullYear() === now.getFullYear() ? '' : ` ${target.getFullYear()}`;
  const time = hasTime ? ` · ${String(countdown.time).trim()}` : '';
  const when = `${k_weekdays[target.getDay()].slice(0, 3)} ${dayMonth(target)}${year}${time}`;
  return { big, caption, today, title, when, days };
}

// The countdown record the settings keep from the form: the title trimmed and cut to 60 characters.
export function countdownFromForm({ title, date, time }) {
  return { title: String(title ?? '').trim().slice(0, 60), date: String(date ?? ''), time: String(time ?? '') };
}

/* The ring style remembers when the count began for the current target date; a new target, or a
   stored record for another date, starts the count today. Gives the record to keep and the ring. */
export function countdownRing(stored, dateText, now) {
  const target = parseLocalDate(dateText);
  if (!target) return null;
  const start =
    stored && stored.date === dateText && parseLocalDate(stored.start) ? stored : { date: dateText, start: isoDate(now) };
  const startDate = parseLocalDate(start.start);
  const total = Math.max(1, calendarDays(startDate, target));
  const gone = Math.min(total, Math.max(0, calendarDays(startDate, now)));
  const toGo = calendarDays(now, target);
  const fraction = toGo <= 0 ? 1 : gone / total;
  const line = gone === 0 ? 'Counting from today' : `${plural(gone, 'day', 'days')} gone · ${Math.floor(fraction * 100)}%`;
  return { record: start, fraction, line, toGo };
}

const percent = (x) => Math.min(100, Math.floor(x * 100));

function daysInMonth(date) {
  return new Date(date.getFullYear(), date.getMonth() + 1, 0).getDate();
}

function dayOfYear(date) {
  return calendarDays(new Date(date.getFullYear(), 0, 1), date);
}

// The four rows of the day-progress widget: how much of the day, week, month and year has gone.
export function dayProgress(now) {
  const d = (now.getHours() * 60 + now.getMinutes() + now.getSeconds() / 60) / 1440;
  const m = Math.round((1 - d) * 1440);
  const dayLeft = m >= 60 ? `${plural(Math.floor(m / 60), 'hour', 'hours')} left` : `${plural(m, 'minute', 'minutes')} left`;
  const k = ((now.getDay() + 6) % 7) + 1;
  const inMonth = daysInMonth(now);
  const year = now.getFullYear();
  const inYear = calendarDays(new Date(year, 0, 1), new Date(year + 1, 0, 1));
  const doy = dayOfYear(now);
  const left = (n) => `${plural(n, 'day', 'days')} left`;
  return [
    { key: 'day', name: 'Today', label: k_weekdays[now.getDay()], percent: percent(d), left: dayLeft },
    { key: 'week', name: 'Week', label: `Day ${k} of 7`, percent: percent((k - 1 + d) / 7), left: left(7 - k) },
    {
      key: 'month',
      name: 'Month',
      label: k_months[now.getMonth()],
      percent: percent((now.getDate() - 1 + d) / inMonth),
      left: left(inMonth - now.getDate()),
    },
    { key: 'year', name: 'Year', label: String(year), percent: percent((doy + d) / inYear), left: left(inYear - doy - 1) },
  ];
}

export function greeting(hour) {
  if (hour < 5) return 'Good night';
  if (hour < 12) return 'Good morning';
  if (hour < 18) return 'Good afternoon';
  return 'Good evening';
}
