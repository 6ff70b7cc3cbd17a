#pragma once
// Brings the desktop's icons into line with Explorer's HideIcons setting, which the optimiser's
// tweak "desktop.hide-icons" changes: Explorer reads it only at sign-in.

namespace shell::optimiser {

// Shows or hides the desktop icons so that they match HideIcons; does nothing when the desktop's
// folder view cannot be found.
void sync_desktop_icons();

}  // namespace shell::optimiser
