/*
 * Holds one fixed description of a Windows machine as JSON text and hands it out as a parsed tree.
 * The sections refer to each other by plain values: a window's pid names an entry in "processes",
 * "icons" are keyed by executable name or app id, and a start app's "exe" repeats a process image
 * or an install folder. Nothing here checks those links, so a change in one section has to be
 * carried to the others by hand. Numbers are tied as well: the monitor's work area ends at 1032,
 * just where the Shell_TrayWnd window begins, 48 pixels above 1080.
 */
#include "base/json.h"
#include "win/sim/sim.h"

namespace win::sim {
namespace {

// Processes and windows of Windows itself live at pids beyond Linux's range (at most 4194304),
// so they never meet a real process. Programs' main windows carry WS_OVERLAPPEDWINDOW (13565952).
constexpr const char* k_default_machine = R"json({
  "user": "vyre",
  "domain": "VYRE-PC",
  "computer_name": "VYRE-PC",
  "lang": null,
  "version": {"major": 10, "minor": 0, "build": 22631, "product_type": 1},
  "package": null,
  "monitors": [
    {"device_name": "\\\\.\\DISPLAY1", "rect": [0, 0, 1920, 1080], "work": [0, 0, 1920, 1032],
     "dpi": 96, "primary": true}
  ],
  "power": {"ac_line_status": 1, "battery_flag": 128, "battery_life_percent": 255,
            "system_status_flag": 0},
  "client_area_animation": true,
  "appbar_state": 2,
  "processes": [
    {"pid": 5000004, "parent_pid": 0, "image": "C:\\Windows\\System32\\smss.exe"},
    {"pid": 5000100, "parent_pid": 5000004, "image": "C:\\Windows\\System32\\winlogon.exe",
     "access_denied": true},
    {"pid": 5000120, "parent_pid": 5000100, "image": "C:\\Windows\\System32\\dwm.exe"},
    {"pid": 5000200, "parent_pid": 5000150, "image": "C:\\Windows\\explorer.exe"},
    {"pid": 5000300, "parent_pid": 5000200, "image": "C:\\Windows\\System32\\notepad.exe"},
    {"pid": 5000310, "parent_pid": 5000200,
     "image": "C:\\Program Files\\Lumen Paint\\lumenpaint.exe"}
  ],
  "windows": [
    {"class": "Notepad", "title": "notes.txt - Notepad", "pid": 5000300, "visible": true,
     "style": 13565952, "rect": [200, 120, 1100, 760]},
    {"class": "LumenPaintMain", "title": "Untitled - Lumen Paint", "pid": 5000310,
     "visible": true, "style": 13565952, "rect": [400, 200, 1500, 900]},
    {"class": "CabinetWClass", "title": "Documents", "pid": 5000200, "visible": true,
     "style": 13565952, "rect": [300, 150, 1200, 800]},
    {"class": "Shell_TrayWnd", "title": "", "pid": 5000200, "visible": true,
     "rect": [0, 1032, 1920, 1080]},
    {"class": "Progman", "title": "Program Manager", "pid": 5000200, "visible": true,
     "rect": [0, 0, 1920, 1080]}
  ],
  "programs": ["explorer.exe", "notepad.exe", "cmd.exe", "powershell.exe", "pwsh.exe",
               "wt.exe", "control.exe", "taskmgr.exe", "mspaint.exe", "lumenpaint.exe"],
  "icons": {
    "Microsoft.Windows.Explorer": "system-file-manager", "OrbitAudio.OrbitMusic": "multimedia-player",
    "explorer.exe": "system-file-manager", "notepad.exe": "accessories-text-editor",
    "cmd.exe": "utilities-terminal", "powershell.exe": "utilities-terminal",
    "pwsh.exe": "utilities-terminal", "wt.exe": "utilities-terminal",
    "control.exe": "preferences-system", "taskmgr.exe": "system-run",
    "mspaint.exe": "applications-graphics", "lumenpaint.exe": "applications-graphics",
    "orbit.exe": "multimedia-player", "kestrel.exe": "applications-development",
    "vyrebrowser.exe": "web-browser", "https://kestrel.example/help": "help-browser",
    "Kestrel.KestrelCode.Uninstall": "applications-development"
  },
  "start_apps": [
    {"name": "Lumen Paint", "app_id": "{6D809377-6AF0-444B-8957-A3773F02200E}\\Lumen Paint\\lumenpaint.exe",
     "exe": "C:\\Program Files\\Lumen Paint\\lumenpaint.exe", "class": "LumenPaintMain",
     "title": "Untitled - Lumen Paint"},
    {"name": "Orbit Music", "app_id": "OrbitAudio.OrbitMusic",
     "exe": "C:\\Program Files\\Orbit Music\\orbit.exe", "class": "OrbitMain", "title": "Orbit Music"},
    {"name": "Kestrel Code", "app_id": "Kestrel.KestrelCode",
     "exe": "C:\\Program Files\\Kestrel Code\\kestrel.exe", "class": "KestrelWindow",
     "title": "Welcome - Kestrel Code"},
    {"name": "Notepad", "app_id": "Microsoft.WindowsNotepad_8wekyb3d8bbwe!App",
     "exe": "C:\\Windows\\System32\\notepad.exe", "class": "Notepad", "title": "Untitled - Notepad"},
    {"name": "File Explorer", "app_id": "Microsoft.Windows.Explorer"},
    {"name": "Uninstall Kestrel Code", "app_id": "Kestrel.KestrelCode.Uninstall"},
    {"name": "Kestrel Help", "app_id": "https://kestrel.example/help"}
  ],
  "registry": {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {
      "ProductName": "Windows 10 Pro", "DisplayVersion": "23H2", "UBR": 2861,
      "CurrentBuild": "22631"
    },
    "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\BIOS": {
      "BaseBoardManufacturer": "Northwind Boards", "BaseBoardProduct": "NB-Z790 Creator"
    },
    "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0": {
      "ProcessorNameString": "  Vyre Virtual CPU @ 3.60GHz  "
    },
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000": {
      "DriverDesc": "Lumen Graphics 7600",
      "HardwareInformation.qwMemorySize": {"type": "REG_QWORD", "data": 8589934592}
    },
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0001": {
      "DriverDesc": "Microsoft Basic Display Adapter"
    },
    "HKEY_CURRENT_USER\\Control Panel\\International": {"LocaleName": "en-US"},
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize": {
      "EnableTransparency": 1, "AppsUseLightTheme": 0, "SystemUsesLightTheme": 0
    },
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced": {
      "HideIcons": 0, "TaskbarAl": 1
    },
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run": {},
    "HKEY_CURRENT_USER\\Control Panel\\Cursors": {
      "": "Windows Default", "Scheme Source": 2, "CursorBaseSize": 32,
      "Arrow": {"type": "REG_EXPAND_SZ", "data": ""},
      "Help": {"type": "REG_EXPAND_SZ", "data": ""},
      "AppStarting": {"type": "REG_EXPAND_SZ", "data": ""},
      "Wait": {"type": "REG_EXPAND_SZ", "data": ""},
      "Crosshair": {"type": "REG_EXPAND_SZ", "data": ""},
      "IBeam": {"type": "REG_EXPAND_SZ", "data": ""},
      "NWPen": {"type": "REG_EXPAND_SZ", "data": ""},
      "No": {"type": "REG_EXPAND_SZ", "data": ""},
      "SizeNS": {"type": "REG_EXPAND_SZ", "data": ""},
      "SizeWE": {"type": "REG_EXPAND_SZ", "data": ""},
      "SizeNWSE": {"type": "REG_EXPAND_SZ", "data": ""},
      "SizeNESW": {"type": "REG_EXPAND_SZ", "data": ""},
      "SizeAll": {"type": "REG_EXPAND_SZ", "data": ""},
      "UpArrow": {"type": "REG_EXPAND_SZ", "data": ""},
      "Hand": {"type": "REG_EXPAND_SZ", "data": ""}
    },
    "HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes": {},
    "HKEY_CURRENT_USER\\AppEvents\\Schemes": {"": ".Default"},
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\.Default\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Background.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\Notification.Default\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Notify System Generic.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\SystemNotification\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Background.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Notify Email.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\SystemAsterisk\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Background.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\SystemExclamation\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Background.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\SystemHand\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Foreground.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\DeviceConnect\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Hardware Insert.wav"}
    },
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\.Default\\DeviceDisconnect\\.Current": {
      "": {"type": "REG_EXPAND_SZ", "data": "C:\\Windows\\media\\Windows Hardware Remove.wav"}
    },
    "HKEY_CURRENT_USER\\Control Panel\\Desktop": {
      "Wallpaper": "C:\\Windows\\Web\\Wallpaper\\Windows\\img0.jpg"
    },
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LumenPaint": {
      "DisplayName": "Lumen Paint", "DisplayVersion": "3.2.1", "Publisher": "Lumen Labs",
      "InstallLocation": "C:\\Program Files\\Lumen Paint",
      "DisplayIcon": "C:\\Program Files\\Lumen Paint\\lumenpaint.exe,0",
      "UninstallString": "\"C:\\Program Files\\Lumen Paint\\uninstall.exe\""
    },
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrbitMusic": {
      "DisplayName": "Orbit Music", "DisplayVersion": "12.0", "Publisher": "Orbit Audio",
      "InstallLocation": "C:\\Program Files\\Orbit Music",
      "DisplayIcon": "C:\\Program Files\\Orbit Music\\orbit.exe",
      "UninstallString": "C:\\Program Files\\Orbit Music\\orbit-uninstall.exe"
    },
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KestrelCode": {
      "DisplayName": "Kestrel Code", "DisplayVersion": "1.88.0", "Publisher": "Kestrel",
      "InstallLocation": "C:\\Program Files\\Kestrel Code",
      "DisplayIcon": "C:\\Program Files\\Kestrel Code\\kestrel.exe",
      "UninstallString": "C:\\Program Files\\Kestrel Code\\unins000.exe"
    },
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PebbleNotes": {
      "DisplayName": "Pebble Notes", "DisplayVersion": "0.9.4", "Publisher": "Pebble",
      "InstallLocation": {"type": "REG_EXPAND_SZ", "data": "%LOCALAPPDATA%\\Programs\\Pebble"},
      "UninstallString": {"type": "REG_EXPAND_SZ",
                          "data": "%LOCALAPPDATA%\\Programs\\Pebble\\Uninstall Pebble.exe"},
      "EstimatedSize": 182044
    }
  },
  "failures": {}
})json";

}  // namespace

base::Json default_machine() {
    // The result is used without a check, so the literal must stay valid JSON. It is a raw string,
    // which means that its backslashes are JSON escapes and not C++ ones: C:\\Windows in the text
    // becomes C:\Windows in the tree. A single backslash either fails to parse, as \W does, or
    // silently changes the path, as the \n of \notepad.exe would by turning into a line break.
    // Quotes inside a value, as in Lumen Paint's UninstallString, are written \" for the same
    // reason.
    return *base::parse_json(k_default_machine);
}

}  // namespace win::sim
