// The blocker's lines in the privacy settings: the rule count and the lists' date.

export const rulesLine = (rules, locale = undefined) => `${Number(rules || 0).toLocaleString(locale)} blocking rules active.`;

export function listsLine(listsUpdated, locale = undefined) {
  return listsUpdated ? `Updated ${new Date(listsUpdated).toLocaleString(locale)}` : 'Not downloaded yet.';
}
