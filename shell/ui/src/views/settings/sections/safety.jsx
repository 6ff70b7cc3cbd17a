// What the shell promises never to touch.

export default function Safety() {
  return (
    <ul class="st-bullets">
      <li>
        Every tweak is backed up (System Restore point + exported .reg files) and logged; <b>Undo all changes</b> lives
        in the Optimiser tab.
      </li>
      <li>Vyreshell never touches Defender, the firewall, UAC, Windows Update, SmartScreen, explorer.exe or system files.</li>
      <li>If Vyreshell crashes, a tiny watchdog restores the taskbar and any windows hidden on other workspaces.</li>
    </ul>
  );
}
