// What the bar's pieces share: the swallowed failure of a fire-and-forget
// command and where a popup opens from.

export const ignore = () => {};

// A popup opener's anchor: the button's centre along the bar.
export function anchorOf(event, vertical, zone) {
  const box = event.currentTarget.getBoundingClientRect();
  return { anchor: vertical ? box.top + box.height / 2 : box.left + box.width / 2, zone };
}
