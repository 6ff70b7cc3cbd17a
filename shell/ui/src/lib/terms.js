// The terms the user accepts before the shell starts.

export const termsDate = '16 November 2026';

export const termsParagraphs = Object.freeze([
  {
    heading: 'What Vyreshell is',
    body: 'Vyreshell is a desktop shell that runs on top of Windows. It changes how your desktop looks and works; Windows itself keeps running underneath and you can quit Vyreshell at any time from its tray icon.',
  },
  {
    heading: 'Your account',
    body: 'An account is optional on the website and needed in the app to sign in. You are responsible for keeping your password and your unlock code private. You can delete your account from Settings → Account at any time.',
  },
  {
    heading: 'What is stored',
    body: 'Your session is stored on this computer, protected for your Windows user. Your display name and picture are stored with your account. Your settings stay on this computer unless you export them.',
  },
  {
    heading: 'Changes to your system',
    body: 'Some features change Windows settings, such as the taskbar, the wallpaper or power plans. Changes the optimiser makes are recorded so that they can be undone.',
  },
  {
    heading: 'Updates',
    body: 'Vyreshell checks for updates and, unless you turn it off, installs them when you are away. Release notes show what changed.',
  },
  {
    heading: 'No warranty',
    body: 'Vyreshell is provided as it is, without warranty of any kind. To the extent the law allows, its makers are not liable for any loss that comes from using it.',
  },
]);
