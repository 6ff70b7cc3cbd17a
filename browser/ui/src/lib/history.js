// The history view's grouping: consecutive visits under one day heading.

const sameDay = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

// "Today", "Yesterday", else the full weekday, day and month, and the year when it is not this one.
export function dayHeading(t, now = new Date(), locale = undefined) {
  const d = new Date(t);
  if (sameDay(d, now)) return 'Today';
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameDay(d, yesterday)) return 'Yesterday';
  const options = { weekday: 'long', day: 'numeric', month: 'long' };
  if (d.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return d.toLocaleDateString(locale, options);
}

// [{heading, visits}] in list order; a heading seen again after another starts a new group.
export function groupByDay(visits, now = new Date(), locale = undefined) {
  const groups = [];
  for (const v of visits) {
    const heading = dayHeading(v.t, now, locale);
    const last = groups[groups.length - 1];
    if (last && last.heading === heading) last.visits.push(v);
    else groups.push({ heading, visits: [v] });
  }
  return groups;
}

// The row's time: two-digit hour and minute.
export function visitTime(t) {
  const d = new Date(t);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

// The host without a leading "www.", "" when the address does not parse.
export function visitHost(url) {
  try {
    return new URL(url).hostname.replace(/^www\./, '');
  } catch {
    return '';
  }
}
