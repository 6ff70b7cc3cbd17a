# Vyreshell's optimisation script: one action per run, its answer written as JSON to -OutFile.
# It changes only settings that Windows itself offers in Settings or Control Panel, backs up every
# registry key before changing it and logs every change in the shell's change journal, so that
# each change can be undone.
[CmdletBinding()]
param(
    [Parameter(Mandatory = $true)]
    [ValidateSet('Plan', 'Startup', 'Measure', 'Apply', 'Undo', 'CleanScan', 'Clean')]
    [string]$Action,
    [string[]]$Ids = @(),
    [string[]]$DisableStartup = @(),
    [string[]]$EnableStartup = @(),
    [switch]$EmptyRecycleBin,
    [switch]$ComponentCleanup,
    [string]$Label = '',
    [string]$Accent = '#1793d1',
    [string]$DataRoot = '',
    [string]$OutFile,
    # Binds the arguments and ends: how the shell learns PowerShell's refusal of an elevated run.
    [switch]$BindOnly
)

if ($BindOnly) { exit 0 }

$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2

$HighPerformance = '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c'
$GuidPattern = '[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}'
$Utf8NoBom = New-Object System.Text.UTF8Encoding $false
$StartedAt = Get-Date
$AgeLimit = $StartedAt.AddHours(-24)

# ---- frame ------------------------------------------------------------------------------------

# .NET resolves a path against its own current folder, which is not PowerShell's location: every
# path handed to .NET goes through here.
function Get-FullPath {
    param([string]$Path)
    return $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Path)
}

function Write-Result {
    param($Value)
    if ($Value -is [System.Array] -and $Value.Count -eq 1) {
        $Value = $Value[0]
    }
    if ($Value -is [System.Array] -and $Value.Count -eq 0) {
        $json = '[]'
    } else {
        $json = ConvertTo-Json -InputObject $Value -Depth 8
    }
    if ($OutFile) {
        [System.IO.File]::WriteAllText((Get-FullPath $OutFile), $json, $Utf8NoBom)
    } else {
        Write-Output $json
    }
}

# Every element split at ";;", each piece trimmed, empty pieces dropped.
function Split-List {
    param([string[]]$Items)
    $out = New-Object System.Collections.Generic.List[string]
    foreach ($item in @($Items)) {
        if ($null -eq $item) {
            continue
        }
        foreach ($piece in ($item -split ';;')) {
            $t = $piece.Trim()
            if ($t.Length -gt 0) {
                $out.Add($t)
            }
        }
    }
    return ,$out.ToArray()
}

function Test-Admin {
    $identity = [Security.Principal.WindowsIdentity]::GetCurrent()
    $principal = New-Object Security.Principal.WindowsPrincipal($identity)
    return $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
}

# A Windows program's exit code and output lines (errors included), without stopping on what it
# prints to standard error.
function Invoke-Native {
    param([string]$Exe, [string[]]$Arguments)
    $previous = $ErrorActionPreference
    $ErrorActionPreference = 'Continue'
    try {
        $lines = @(& $Exe @Arguments 2>&1 | ForEach-Object { "$_" })
        return @{ code = $LASTEXITCODE; lines = $lines }
    } finally {
        $ErrorActionPreference = $previous
    }
}

function Convert-HivePath {
    param([string]$Path)
    if ($Path -like 'HKCU:\*') {
        return 'HKCU\' + $Path.Substring(6)
    }
    if ($Path -like 'HKLM:\*') {
        return 'HKLM\' + $Path.Substring(6)
    }
    return $Path
}

function Get-RegValue {
    param([string]$Path, [string]$Name)
    if (-not (Test-Path -LiteralPath $Path)) {
        return @{ exists = $false; keyExists = $false }
    }
    $key = Get-Item -LiteralPath $Path
    if (@($key.GetValueNames()) -notcontains $Name) {
        return @{ exists = $false; keyExists = $true }
    }
    $kind = $key.GetValueKind($Name).ToString()
    $options = [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames
    $value = $key.GetValue($Name, $null, $options)
    if ($kind -eq 'Binary') {
        $value = [Convert]::ToBase64String([byte[]]$value)
    }
    return @{ exists = $true; keyExists = $true; type = $kind; value = $value }
}

function Write-RegValue {
    param([string]$Path, [string]$Name, [string]$Type, $Value)
    if (-not (Test-Path -LiteralPath $Path)) {
        New-Item -Path $Path -Force | Out-Null
    }
    $data = $Value
    if ($Type -eq 'Binary') {
        $data = [Convert]::FromBase64String([string]$Value)
    }
    New-ItemProperty -LiteralPath $Path -Name $Name -PropertyType $Type -Value $data -Force | Out-Null
}

# Remove-ItemProperty -Name takes wildcards: a journal naming '*' would remove every value of the
# key. The key itself deletes the one value of that exact name.
function Remove-RegValue {
    param([string]$Path, [string]$Name)
    $key = (Get-Item -LiteralPath $Path).OpenSubKey('', $true)
    try {
        $key.DeleteValue($Name, $false)
    } finally {
        $key.Close()
    }
}

function Get-ActivePlan {
    $text = (Invoke-Native 'powercfg' @('/getactivescheme')).lines -join ' '
    $m = [regex]::Match($text, '(' + $GuidPattern + ')\s+\((.*)\)')
    if ($m.Success) {
        return @{ guid = $m.Groups[1].Value; name = $m.Groups[2].Value }
    }
    return @{ guid = ''; name = 'unknown' }
}

function Accent-Dword {
    param([string]$Color, [bool]$Abgr)
    $hex = $Color.TrimStart('#')
    if ($hex -notmatch '^[0-9a-fA-F]{6}$') {
        $hex = '1793d1'
    }
    $r = [Convert]::ToByte($hex.Substring(0, 2), 16)
    $g = [Convert]::ToByte($hex.Substring(2, 2), 16)
    $b = [Convert]::ToByte($hex.Substring(4, 2), 16)
    if ($Abgr) {
        $bytes = [byte[]]@($r, $g, $b, 0xFF)
    } else {
        $bytes = [byte[]]@($b, $g, $r, 0xC4)
    }
    return [BitConverter]::ToInt32($bytes, 0)
}

# A JSON file read as a flat list: an array gives its elements, one value one element, no file
# none. An unreadable file stops the run with the JSON reader's message.
function Read-JsonList {
    param([string]$Path)
    $list = New-Object System.Collections.Generic.List[object]
    if (-not (Test-Path -LiteralPath $Path)) {
        return ,$list.ToArray()
    }
    $text = [System.IO.File]::ReadAllText((Get-FullPath $Path), [System.Text.Encoding]::UTF8).TrimStart([char]0xFEFF)
    if ($text.Trim().Length -eq 0) {
        return ,$list.ToArray()
    }
    $parsed = ConvertFrom-Json -InputObject $text
    foreach ($e in @($parsed)) {
        if ($null -ne $e) {
            $list.Add($e)
        }
    }
    return ,$list.ToArray()
}

# Replaces the file through a temporary file beside it, so that a reader sees the old or the new
# content whole.
function Write-JsonFile {
    param([string]$Path, [object[]]$Items)
    if ($Items.Count -eq 0) {
        $json = '[]'
    } else {
        $json = ConvertTo-Json -InputObject $Items -Depth 8
    }
    $tmp = $Path + '.' + [guid]::NewGuid().ToString('N') + '.tmp'
    [System.IO.File]::WriteAllText((Get-FullPath $tmp), $json, $Utf8NoBom)
    try {
        if (Test-Path -LiteralPath $Path) {
            # No backup file: PowerShell passes $null to a .NET string as '', which Replace refuses.
            [System.IO.File]::Replace((Get-FullPath $tmp), (Get-FullPath $Path), [System.Management.Automation.Language.NullString]::Value)
        } else {
            [System.IO.File]::Move((Get-FullPath $tmp), (Get-FullPath $Path))
        }
    } catch {
        Remove-Item -LiteralPath $tmp -Force -ErrorAction SilentlyContinue
        throw
    }
}

# The shell records its own changes in the journal at any time, from another process: every
# read-change-write of the journal, the shell's and ours, holds changes.json.lock open unshared
# (FileShare.None, which Linux's .NET takes as an exclusive flock). The holder keeps it only while
# it reads, merges and writes, so a longer wait means the holder hangs.
function Enter-JournalLock {
    $path = Get-FullPath ($JournalPath + '.lock')
    $until = [DateTime]::UtcNow.AddSeconds(20)
    while ($true) {
        try {
            return [System.IO.File]::Open($path, [System.IO.FileMode]::OpenOrCreate,
                [System.IO.FileAccess]::ReadWrite, [System.IO.FileShare]::None)
        } catch {
            if ([DateTime]::UtcNow -ge $until) {
                throw ('The change journal is held by another program: ' + $_.Exception.Message)
            }
            Start-Sleep -Milliseconds 10
        }
    }
}

# The journal is read again under its lock right before it is written, so that entries the shell
# added while this run went on stay: this run's marks are applied by id and its new entries
# appended.
function Save-Journal {
    param([object[]]$ReadAtStart, [object[]]$Added, [string[]]$Marked)
    $lock = Enter-JournalLock
    try {
        try {
            $now = Read-JsonList $JournalPath
        } catch {
            $now = $ReadAtStart
        }
        $list = New-Object System.Collections.Generic.List[object]
        foreach ($e in @($now)) {
            if ($null -eq $e) {
                continue
            }
            if (@($Marked).Count -gt 0 -and $e.PSObject.Properties['id'] -and (@($Marked) -contains [string]$e.id)) {
                $e | Add-Member -NotePropertyName undone -NotePropertyValue $true -Force
            }
            $list.Add($e)
        }
        foreach ($e in @($Added)) {
            $list.Add($e)
        }
        Write-JsonFile $JournalPath $list.ToArray()
    } finally {
        $lock.Dispose()
    }
}

# ---- catalogue --------------------------------------------------------------------------------

function New-Setting {
    param([string]$Path, [string]$Name, [string]$Type, $Value)
    return [ordered]@{ path = $Path; name = $Name; type = $Type; value = $Value }
}

function New-Tweak {
    param([string]$Id, [string]$Group, [string]$Title, [string]$Detail, [bool]$OptIn,
        [string]$Kind = 'registry', [object[]]$Settings = @())
    return [ordered]@{ id = $Id; group = $Group; title = $Title; detail = $Detail; optIn = $OptIn;
        kind = $Kind; settings = $Settings }
}

function Get-Catalogue {
    $cv = 'HKCU:\Software\Microsoft\Windows\CurrentVersion'
    $cdm = "$cv\ContentDeliveryManager"
    $adv = "$cv\Explorer\Advanced"
    $pers = "$cv\Themes\Personalize"
    $dwm = 'HKCU:\Software\Microsoft\Windows\DWM'
    $abgr = Accent-Dword $Accent $true
    $other = Accent-Dword $Accent $false
    $pg = 'Performance & gaming'
    $look = 'Vyreshell look (appearance only)'
    $ads = 'Ads & suggestions'
    return @(
        (New-Tweak -Id 'perf.visualfx' -Group $pg -OptIn $true `
            -Title 'Visual effects: adjust for best performance' `
            -Detail 'System > Advanced > Performance options > "Adjust for best performance". Vyreshell''s own look is unaffected. Sign out to see it.' `
            -Settings @((New-Setting "$cv\Explorer\VisualEffects" 'VisualFXSetting' 'DWord' 2))),
        (New-Tweak -Id 'game.mode' -Group $pg -OptIn $true `
            -Title 'Turn on Windows Game Mode' `
            -Detail 'Settings > Gaming > Game Mode: Windows gives the game priority and pauses updates installing while you play.' `
            -Settings @((New-Setting 'HKCU:\Software\Microsoft\GameBar' 'AutoGameModeEnabled' 'DWord' 1),
                (New-Setting 'HKCU:\Software\Microsoft\GameBar' 'AllowAutoGameMode' 'DWord' 1))),
        (New-Tweak -Id 'game.dvr' -Group $pg -OptIn $true `
            -Title 'Turn off background game recording (Game DVR)' `
            -Detail 'Stops Xbox Game Bar recording in the background, which costs frames. Screenshots with Win+Alt+PrtScn still work.' `
            -Settings @((New-Setting 'HKCU:\System\GameConfigStore' 'GameDVR_Enabled' 'DWord' 0),
                (New-Setting "$cv\GameDVR" 'AppCaptureEnabled' 'DWord' 0))),
        (New-Tweak -Id 'perf.startupdelay' -Group $pg -OptIn $true `
            -Title 'Start apps without the sign-in delay' `
            -Detail 'Windows waits a few seconds after sign-in before starting startup apps; this removes the wait.' `
            -Settings @((New-Setting "$cv\Explorer\Serialize" 'StartupDelayInMSec' 'DWord' 0))),
        (New-Tweak -Id 'look.dark' -Group $look -OptIn $true `
            -Title 'Dark mode for Windows and apps' `
            -Detail 'Settings > Personalisation > Colours: dark for both Windows and apps.' `
            -Settings @((New-Setting $pers 'AppsUseLightTheme' 'DWord' 0),
                (New-Setting $pers 'SystemUsesLightTheme' 'DWord' 0))),
        (New-Tweak -Id 'look.transparency' -Group $look -OptIn $true `
            -Title 'Transparency effects on' `
            -Detail 'Needed for glass surfaces in Vyreshell and Windows.' `
            -Settings @((New-Setting $pers 'EnableTransparency' 'DWord' 1))),
        (New-Tweak -Id 'look.accent' -Group $look -OptIn $true `
            -Title ('Windows accent colour = your theme accent (' + $Accent + ')') `
            -Detail 'Turns off "pick an accent colour from my background" and uses the Vyreshell accent.' `
            -Settings @((New-Setting "$cv\Explorer\Accent" 'AccentColorMenu' 'DWord' $abgr),
                (New-Setting $dwm 'AccentColor' 'DWord' $abgr),
                (New-Setting $dwm 'ColorizationColor' 'DWord' $other),
                (New-Setting 'HKCU:\Control Panel\Desktop' 'AutoColorization' 'DWord' 0))),
        (New-Tweak -Id 'look.titlebars' -Group $look -OptIn $true `
            -Title 'Accent colour on title bars and window borders' `
            -Detail 'Settings > Personalisation > Colours > "Show accent colour on title bars and window borders".' `
            -Settings @((New-Setting $dwm 'ColorPrevalence' 'DWord' 1))),
        (New-Tweak -Id 'power.high-performance' -Group 'Performance' -OptIn $false -Kind 'powerplan' `
            -Title 'Use the High performance power plan' `
            -Detail 'Switches the active power plan (Control Panel > Power Options). Undo restores the plan you had.'),
        (New-Tweak -Id 'visual.lean-effects' -Group 'Performance' -OptIn $false `
            -Title 'Turn off minimise/maximise and taskbar animations' `
            -Detail 'Keeps font smoothing, thumbnails and transparency (Vyreshell uses blur). Takes effect after sign-out.' `
            -Settings @((New-Setting 'HKCU:\Control Panel\Desktop\WindowMetrics' 'MinAnimate' 'String' '0'),
                (New-Setting $adv 'TaskbarAnimations' 'DWord' 0),
                (New-Setting "$cv\Explorer\VisualEffects" 'VisualFXSetting' 'DWord' 3),
                (New-Setting 'HKCU:\Control Panel\Desktop' 'MenuShowDelay' 'String' '100'))),
        (New-Tweak -Id 'ads.start' -Group $ads -OptIn $false `
            -Title 'Turn off suggestions and recommendations in Start' `
            -Settings @((New-Setting $cdm 'SubscribedContent-338388Enabled' 'DWord' 0),
                (New-Setting $cdm 'SystemPaneSuggestionsEnabled' 'DWord' 0),
                (New-Setting $adv 'Start_IrisRecommendations' 'DWord' 0))),
        (New-Tweak -Id 'ads.tips' -Group $ads -OptIn $false `
            -Title 'Turn off "tips and suggestions" notifications' `
            -Settings @((New-Setting $cdm 'SubscribedContent-338389Enabled' 'DWord' 0),
                (New-Setting $cdm 'SoftLandingEnabled' 'DWord' 0))),
        (New-Tweak -Id 'ads.settings' -Group $ads -OptIn $false `
            -Title 'Turn off suggested content in the Settings app' `
            -Settings @((New-Setting $cdm 'SubscribedContent-338393Enabled' 'DWord' 0),
                (New-Setting $cdm 'SubscribedContent-353694Enabled' 'DWord' 0),
                (New-Setting $cdm 'SubscribedContent-353696Enabled' 'DWord' 0))),
        (New-Tweak -Id 'ads.lockscreen' -Group $ads -OptIn $false `
            -Title 'Turn off fun facts and tips on the lock screen' `
            -Settings @((New-Setting $cdm 'RotatingLockScreenOverlayEnabled' 'DWord' 0),
                (New-Setting $cdm 'SubscribedContent-338387Enabled' 'DWord' 0))),
        (New-Tweak -Id 'ads.welcome' -Group $ads -OptIn $false `
            -Title 'Turn off the "Welcome experience" and "Finish setting up" nags' `
            -Settings @((New-Setting $cdm 'SubscribedContent-310093Enabled' 'DWord' 0),
                (New-Setting "$cv\UserProfileEngagement" 'ScoobeSystemSettingEnabled' 'DWord' 0))),
        (New-Tweak -Id 'ads.autoinstall' -Group $ads -OptIn $false `
            -Title 'Stop Windows silently installing promoted apps' `
            -Settings @((New-Setting $cdm 'SilentInstalledAppsEnabled' 'DWord' 0),
                (New-Setting $cdm 'PreInstalledAppsEnabled' 'DWord' 0),
                (New-Setting $cdm 'OemPreInstalledAppsEnabled' 'DWord' 0))),
        (New-Tweak -Id 'ads.explorer' -Group $ads -OptIn $false `
            -Title 'Turn off sync-provider notifications in File Explorer' `
            -Settings @((New-Setting $adv 'ShowSyncProviderNotifications' 'DWord' 0))),
        (New-Tweak -Id 'privacy.tailored' -Group 'Privacy' -OptIn $false `
            -Title 'Turn off "Tailored experiences" (Settings > Privacy > Diagnostics)' `
            -Settings @((New-Setting "$cv\Privacy" 'TailoredExperiencesWithDiagnosticDataEnabled' 'DWord' 0))),
        (New-Tweak -Id 'privacy.advertising-id' -Group 'Privacy' -OptIn $false `
            -Title 'Turn off the advertising ID (Settings > Privacy > General)' `
            -Settings @((New-Setting "$cv\AdvertisingInfo" 'Enabled' 'DWord' 0))),
        (New-Tweak -Id 'desktop.hide-icons' -Group 'Desktop' -OptIn $true `
            -Title 'Hide desktop icons' `
            -Detail 'The same switch as right-click desktop > View > Show desktop icons. Nothing is moved or deleted; the launcher still lists every shortcut.' `
            -Settings @((New-Setting $adv 'HideIcons' 'DWord' 1)))
    )
}

# ---- Plan -------------------------------------------------------------------------------------

function Get-Plan {
    $out = New-Object System.Collections.Generic.List[object]
    foreach ($t in Get-Catalogue) {
        $items = New-Object System.Collections.Generic.List[object]
        $applied = $true
        if ($t.kind -eq 'powerplan') {
            $plan = Get-ActivePlan
            $applied = ($plan.name -match 'high performance') -or ($plan.name -match 'ultimate') -or
                ($plan.guid -eq $HighPerformance)
            $items.Add([ordered]@{ setting = 'Active power plan'; current = $plan.name; proposed = 'High performance' })
        } else {
            foreach ($s in $t.settings) {
                $cur = Get-RegValue $s.path $s.name
                $proposed = [string]$s.value
                if ($cur.exists) {
                    $current = [string]$cur.value
                } else {
                    $current = '(not set - Windows default)'
                }
                $applied = $applied -and $cur.exists -and ($current -eq $proposed)
                $items.Add([ordered]@{ setting = ($s.path + '\' + $s.name); current = $current; proposed = $proposed })
            }
        }
        $detail = $null
        if ($t.detail) {
            $detail = $t.detail
        }
        $out.Add([ordered]@{ id = $t.id; group = $t.group; title = $t.title; detail = $detail;
                alreadyApplied = [bool]$applied; optIn = [bool]$t.optIn; items = $items.ToArray() })
    }
    return ,$out.ToArray()
}

# ---- Startup ----------------------------------------------------------------------------------

function Test-StateOn {
    param([string]$StateKey, [string]$Name)
    $v = Get-RegValue $StateKey $Name
    if (-not $v.exists -or $v.type -ne 'Binary') {
        return $true
    }
    $bytes = [Convert]::FromBase64String($v.value)
    return ($bytes.Length -eq 0) -or (($bytes[0] -band 1) -eq 0)
}

function Test-Protected {
    param([string]$Name, [string]$Command)
    if (@('SecurityHealth', 'WindowsDefender', 'Windows Defender') -contains $Name) {
        return $true
    }
    return ($Command -match 'SecurityHealthSystray') -or ($Command -match 'Windows Defender') -or
        ($Command -match 'MSASCui')
}

function Get-StartupItems {
    $sa = 'Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved'
    $sources = @(
        @{ path = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run'; state = "HKCU:\$sa\Run"; scope = 'user' },
        @{ path = 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Run'; state = "HKLM:\$sa\Run"; scope = 'machine' },
        @{ path = 'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Run'; state = "HKLM:\$sa\Run32"; scope = 'machine' }
    )
    $out = New-Object System.Collections.Generic.List[object]
    foreach ($src in $sources) {
        if (-not (Test-Path -LiteralPath $src.path)) {
            continue
        }
        $key = Get-Item -LiteralPath $src.path
        foreach ($name in $key.GetValueNames()) {
            if ($name -like 'PS*') {
                continue
            }
            $command = [string]$key.GetValue($name, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
            $out.Add([ordered]@{ key = ($src.path + '|' + $name); name = $name; command = $command;
                    scope = $src.scope; enabled = (Test-StateOn $src.state $name); approvedKey = $src.state;
                    protected = (Test-Protected $name $command) })
        }
    }
    # The start-up folders as the shell names them.
    $special = (New-Object -ComObject WScript.Shell).SpecialFolders
    $folders = @(
        @{ path = $special.Item('Startup'); state = "HKCU:\$sa\StartupFolder"; scope = 'user' },
        @{ path = $special.Item('AllUsersStartup'); state = "HKLM:\$sa\StartupFolder"; scope = 'machine' }
    )
    foreach ($src in $folders) {
        if (-not $src.path -or -not (Test-Path -LiteralPath $src.path)) {
            continue
        }
        foreach ($file in Get-ChildItem -LiteralPath $src.path -File) {
            if ($file.Name -eq 'desktop.ini') {
                continue
            }
            $name = [System.IO.Path]::GetFileNameWithoutExtension($file.Name)
            $out.Add([ordered]@{ key = ($src.path + '|' + $file.Name); name = $name; command = $file.FullName;
                    scope = $src.scope; enabled = (Test-StateOn $src.state $file.Name); approvedKey = $src.state;
                    protected = (Test-Protected $name $file.FullName) })
        }
    }
    return ,$out.ToArray()
}

# ---- Apply ------------------------------------------------------------------------------------

$script:BackedUp = @{}
$script:Added = New-Object System.Collections.Generic.List[object]

function Backup-Key {
    param([string]$Path)
    $k = $Path.ToLowerInvariant()
    if ($script:BackedUp.ContainsKey($k)) {
        return $script:BackedUp[$k]
    }
    $name = ($Path -replace '[:\\ ]+', '_').Trim('_') + '.reg'
    $file = Join-Path $script:BackupDir $name
    if (Test-Path -LiteralPath $Path) {
        $r = Invoke-Native 'reg.exe' @('export', (Convert-HivePath $Path), $file, '/y')
        if ($r.code -ne 0) {
            throw "Could not back up $Path - aborting before any change."
        }
    } else {
        Set-Content -LiteralPath $file -Value "; $Path did not exist before Vyreshell created it" -Encoding Unicode
    }
    $script:BackedUp[$k] = $file
    return $file
}

function Set-LoggedValue {
    param([string]$Tweak, [string]$Path, [string]$Name, [string]$Type, $Value)
    $cur = Get-RegValue $Path $Name
    $backup = Backup-Key $Path
    if (-not $cur.keyExists) {
        New-Item -Path $Path -Force | Out-Null
    }
    Write-RegValue $Path $Name $Type $Value
    $oldType = $null
    $oldValue = $null
    if ($cur.exists) {
        $oldType = $cur.type
        $oldValue = $cur.value
    }
    $script:Added.Add([ordered]@{ id = [guid]::NewGuid().ToString(); tweak = $Tweak; kind = 'registry';
            ts = (Get-Date).ToString('o'); path = $Path; name = $Name; keyCreated = (-not $cur.keyExists);
            existed = [bool]$cur.exists; oldType = $oldType; oldValue = $oldValue; newType = $Type;
            newValue = $Value; backup = $backup; undone = $false })
}

function Get-RestorePointCount {
    try {
        return @(Get-ComputerRestorePoint -ErrorAction Stop).Count
    } catch {
        return 0
    }
}

function New-RestorePoint {
    if (-not (Test-Admin)) {
        throw 'Creating a restore point needs administrator rights. Run elevated.'
    }
    $before = Get-RestorePointCount
    $srKey = 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore'
    $old = Get-RegValue $srKey 'SystemRestorePointCreationFrequency'
    $null = Invoke-Native 'reg.exe' @('export', (Convert-HivePath $srKey), (Join-Path $script:BackupDir 'SystemRestore-throttle.reg'), '/y')
    Write-RegValue $srKey 'SystemRestorePointCreationFrequency' 'DWord' 0
    $failure = $null
    try {
        Checkpoint-Computer -Description 'Vyreshell: before Phase 2 optimisation' -RestorePointType 'MODIFY_SETTINGS'
    } catch {
        $failure = $_.Exception.Message
    } finally {
        try {
            if ($old.exists -and $old.type -eq 'DWord') {
                Write-RegValue $srKey 'SystemRestorePointCreationFrequency' 'DWord' $old.value
            } else {
                Remove-ItemProperty -LiteralPath $srKey -Name 'SystemRestorePointCreationFrequency' -ErrorAction SilentlyContinue
            }
        } catch {
            $null = $_
        }
    }
    if ($failure) {
        throw $failure
    }
    if ((Get-RestorePointCount) -le $before) {
        throw 'Windows did not create a restore point (is System Protection turned on for C:?). Nothing was changed.'
    }
}

function Switch-PowerPlan {
    param([string]$Tweak)
    $before = Get-ActivePlan
    $listed = (Invoke-Native 'powercfg' @('/list')).lines -join ' '
    $target = $HighPerformance
    $created = $null
    if ($listed -notmatch $HighPerformance) {
        $dup = (Invoke-Native 'powercfg' @('/duplicatescheme', $HighPerformance)).lines -join ' '
        $m = [regex]::Match($dup, $GuidPattern)
        if (-not $m.Success) {
            throw "powercfg could not copy the High performance plan: $dup"
        }
        $target = $m.Value
        $created = $m.Value
    }
    $r = Invoke-Native 'powercfg' @('/setactive', $target)
    if ($r.code -ne 0) {
        throw ('powercfg /setactive failed: ' + ($r.lines -join ' '))
    }
    $script:Added.Add([ordered]@{ id = [guid]::NewGuid().ToString(); tweak = $Tweak; kind = 'powerplan';
            ts = (Get-Date).ToString('o'); previous = $before.guid; previousName = $before.name;
            applied = $target; created = $created; undone = $false })
}

function New-StartupState {
    param([bool]$On)
    $bytes = New-Object byte[] 12
    if ($On) {
        $bytes[0] = 2
    } else {
        $bytes[0] = 3
        $time = [BitConverter]::GetBytes([DateTime]::UtcNow.ToFileTimeUtc())
        [Array]::Copy($time, 0, $bytes, 4, 8)
    }
    return [Convert]::ToBase64String($bytes)
}

function Invoke-Apply {
    if (-not (Test-Admin)) {
        throw 'Apply needs administrator rights (it creates a restore point first).'
    }
    New-Item -ItemType Directory -Path $script:BackupDir -Force | Out-Null
    $wanted = Split-List $Ids
    $disable = Split-List $DisableStartup
    $enable = Split-List $EnableStartup
    $catalogue = Get-Catalogue
    $known = @($catalogue | ForEach-Object { $_.id })
    $unknown = New-Object System.Collections.Generic.List[string]
    foreach ($id in $wanted) {
        if ($known -notcontains $id -and $unknown -notcontains $id) {
            $unknown.Add($id)
        }
    }
    if ($unknown.Count -gt 0) {
        throw ('Unknown tweak id(s): ' + ($unknown -join ', '))
    }
    $selected = @($catalogue | Where-Object { $wanted -contains $_.id })
    if ($selected.Count -eq 0 -and $disable.Count -eq 0 -and $enable.Count -eq 0) {
        throw 'Nothing selected.'
    }
    New-RestorePoint
    $journal = Read-JsonList $JournalPath
    $applied = New-Object System.Collections.Generic.List[string]
    try {
        foreach ($t in $selected) {
            if ($t.kind -eq 'powerplan') {
                Switch-PowerPlan $t.id
            } else {
                foreach ($s in $t.settings) {
                    Set-LoggedValue $t.id $s.path $s.name $s.type $s.value
                }
            }
            $applied.Add($t.id)
        }
        $items = Get-StartupItems
        foreach ($key in (@($disable) + @($enable))) {
            $item = $items | Where-Object { $_.key -ceq $key } | Select-Object -First 1
            if ($null -eq $item) {
                continue
            }
            if ($item.protected) {
                throw ($item.name + ' is part of Windows Security and cannot be disabled.')
            }
            $on = $enable -ccontains $key
            $valueName = $key.Split('|')[1]
            Set-LoggedValue ('startup:' + $item.name) $item.approvedKey $valueName 'Binary' (New-StartupState $on)
            if ($on) {
                $applied.Add('startup:' + $item.name + '=on')
            } else {
                $applied.Add('startup:' + $item.name + '=off')
            }
        }
    } catch {
        # What was written stays in the registry: its entries go into the journal before the
        # error is reported, so Undo can still take them back.
        if ($script:Added.Count -gt 0) {
            Save-Journal -ReadAtStart $journal -Added $script:Added.ToArray() -Marked @()
        }
        throw
    }
    Save-Journal -ReadAtStart $journal -Added $script:Added.ToArray() -Marked @()
    return [ordered]@{ ok = $true; applied = $applied.ToArray(); backupDir = $script:BackupDir;
        note = 'Some visual changes need a sign-out to show.' }
}

# ---- Undo -------------------------------------------------------------------------------------

function Get-Field {
    param($Entry, [string]$Name)
    $p = $Entry.PSObject.Properties[$Name]
    if ($null -eq $p -or $null -eq $p.Value) {
        return $null
    }
    return $p.Value
}

function Test-Undone {
    param($Entry)
    $u = Get-Field $Entry 'undone'
    return ($u -is [bool]) -and $u
}

# The journal lies in the user's own folder, which any program of the user may write, and Undo
# may run elevated: it takes back only what this script writes itself (the catalogue's values and
# the start-up approval values, under HKCU: or HKLM:), the shell's own start-up entry and the
# power plans it switched. Any other entry is reported and left alone.
function Test-OwnValue {
    param([string]$Path, [string]$Name)
    if ($Name.Length -eq 0) {
        return $false
    }
    $approved = 'Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\'
    foreach ($t in (Get-Catalogue)) {
        foreach ($s in @($t.settings)) {
            if ($s.path -eq $Path -and $s.name -eq $Name) {
                return $true
            }
        }
    }
    foreach ($hive in @('HKCU:\', 'HKLM:\')) {
        foreach ($k in @('Run', 'Run32', 'StartupFolder')) {
            if ($Path -eq ($hive + $approved + $k)) {
                return $true
            }
        }
    }
    return $false
}

function Test-PlanGuid {
    param([string]$Guid)
    return $Guid -match ('^' + $GuidPattern + '$')
}

# Why the entry is not this script's to take back; empty when it is.
function Get-ForeignReason {
    param($Entry)
    $kind = [string](Get-Field $Entry 'kind')
    if ($kind -eq 'registry') {
        $path = [string](Get-Field $Entry 'path')
        $name = [string](Get-Field $Entry 'name')
        if (-not (Test-OwnValue $path $name)) {
            return ($path + '\' + $name + ' is not a value the optimiser writes; left alone')
        }
    } elseif ($kind -eq 'startwithwindows') {
        $path = [string](Get-Field $Entry 'path')
        $name = [string](Get-Field $Entry 'name')
        if ($path -ne 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run' -or $name -ne 'Vyreshell') {
            return ($path + '\' + $name + ' is not the start-up entry Vyreshell writes; left alone')
        }
    } elseif ($kind -eq 'powerplan') {
        $previous = [string](Get-Field $Entry 'previous')
        $created = [string](Get-Field $Entry 'created')
        if ($previous -and -not (Test-PlanGuid $previous)) {
            return ($previous + ' is not a power plan; left alone')
        }
        if ($created -and (-not (Test-PlanGuid $created) -or $created -ne [string](Get-Field $Entry 'applied'))) {
            return ($created + ' is not a power plan the optimiser made; left alone')
        }
    }
    return ''
}

function Undo-Entry {
    param($Entry)
    $kind = [string](Get-Field $Entry 'kind')
    if ($kind -eq 'registry') {
        $path = [string](Get-Field $Entry 'path')
        $name = [string](Get-Field $Entry 'name')
        if (Get-Field $Entry 'existed') {
            Write-RegValue $path $name ([string](Get-Field $Entry 'oldType')) (Get-Field $Entry 'oldValue')
        } else {
            if (Test-Path -LiteralPath $path) {
                Remove-RegValue $path $name
                if ((Get-Field $Entry 'keyCreated')) {
                    $key = Get-Item -LiteralPath $path
                    if ($key.ValueCount -eq 0 -and $key.SubKeyCount -eq 0) {
                        Remove-Item -LiteralPath $path -Force
                    }
                }
            }
        }
        return $true
    }
    if ($kind -eq 'powerplan') {
        $previous = [string](Get-Field $Entry 'previous')
        if ($previous) {
            $r = Invoke-Native 'powercfg' @('/setactive', $previous)
            if ($r.code -ne 0) {
                throw ('powercfg /setactive failed: ' + ($r.lines -join ' '))
            }
        }
        $created = [string](Get-Field $Entry 'created')
        if ($created) {
            $r = Invoke-Native 'powercfg' @('/delete', $created)
            if ($r.code -ne 0) {
                throw ('powercfg /delete failed: ' + ($r.lines -join ' '))
            }
        }
        return $true
    }
    if ($kind -eq 'startwithwindows') {
        $path = [string](Get-Field $Entry 'path')
        if (Test-Path -LiteralPath $path) {
            Remove-RegValue $path ([string](Get-Field $Entry 'name'))
        }
        return $true
    }
    return $false
}

function Invoke-Undo {
    $journal = Read-JsonList $JournalPath
    $wanted = Split-List $Ids
    $scope = New-Object System.Collections.Generic.List[object]
    $foreign = New-Object System.Collections.Generic.List[string]
    foreach ($e in $journal) {
        if (-not ($e -is [System.Management.Automation.PSCustomObject]) -or (Test-Undone $e)) {
            continue
        }
        if ($wanted.Count -eq 0 -or ($wanted -contains [string](Get-Field $e 'tweak'))) {
            $reason = Get-ForeignReason $e
            if ($reason) {
                $foreign.Insert(0, ([string](Get-Field $e 'tweak')) + ': ' + $reason)
            } else {
                $scope.Add($e)
            }
        }
    }
    if (-not (Test-Admin)) {
        foreach ($e in $scope) {
            if ([string](Get-Field $e 'kind') -eq 'powerplan' -or ([string](Get-Field $e 'path')) -like 'HKLM:*') {
                throw 'Undo touches machine-wide settings; run elevated.'
            }
        }
    }
    $marked = New-Object System.Collections.Generic.List[string]
    $errors = New-Object System.Collections.Generic.List[string]
    $errors.AddRange($foreign)
    $reverted = 0
    for ($i = $scope.Count - 1; $i -ge 0; $i--) {
        $e = $scope[$i]
        try {
            if (Undo-Entry $e) {
                $marked.Add([string](Get-Field $e 'id'))
                $reverted++
            }
        } catch {
            $errors.Add(([string](Get-Field $e 'tweak')) + ': ' + $_.Exception.Message)
        }
    }
    Save-Journal -ReadAtStart $journal -Added @() -Marked $marked.ToArray()
    return [ordered]@{ ok = ($errors.Count -eq 0); reverted = $reverted; errors = $errors.ToArray();
        note = 'Sign out and back in for visual settings to refresh.' }
}

# ---- Measure ----------------------------------------------------------------------------------

function Get-Metrics {
    $os = Get-CimInstance -ClassName Win32_OperatingSystem
    $boot = $null
    try {
        $bootEvent = Get-WinEvent -LogName 'Microsoft-Windows-Diagnostics-Performance/Operational' `
            -FilterXPath '*[System[EventID=100]]' -MaxEvents 1 -ErrorAction Stop
        $xml = [xml]$bootEvent.ToXml()
        $bootTime = $xml.Event.EventData.Data | Where-Object { $_.Name -eq 'BootTime' } | Select-Object -First 1
        $boot = [ordered]@{ bootMs = [int64]$bootTime.'#text'; recorded = $bootEvent.TimeCreated.ToString('o') }
    } catch {
        $boot = [ordered]@{ bootMs = $null; note = 'boot diagnostics log needs admin rights or has no entries yet' }
    }
    $disks = New-Object System.Collections.Generic.List[object]
    foreach ($d in Get-CimInstance -ClassName Win32_LogicalDisk -Filter 'DriveType=3') {
        $disks.Add([ordered]@{ drive = $d.DeviceID; freeGB = [math]::Round($d.FreeSpace / 1073741824, 2);
                sizeGB = [math]::Round($d.Size / 1073741824, 2) })
    }
    $visible = [double]$os.TotalVisibleMemorySize
    $free = [double]$os.FreePhysicalMemory
    $record = [ordered]@{
        ts = (Get-Date).ToString('o')
        label = $Label
        lastBoot = $os.LastBootUpTime.ToString('o')
        boot = $boot
        ramUsedGB = [math]::Round(($visible - $free) / 1048576, 2)
        ramTotalGB = [math]::Round($visible / 1048576, 2)
        processes = @(Get-Process).Count
        disks = $disks.ToArray()
    }
    $metricsPath = Join-Path $DataRoot 'metrics.json'
    $list = New-Object System.Collections.Generic.List[object]
    try {
        $kept = Read-JsonList $metricsPath
    } catch {
        # A damaged or too deep file would fail every later measurement: it is kept aside as
        # metrics.json.bad, as the shell keeps a damaged journal, and a new list begins.
        [System.IO.File]::Copy((Get-FullPath $metricsPath), (Get-FullPath ($metricsPath + '.bad')), $true)
        $kept = @()
    }
    foreach ($m in $kept) {
        $list.Add($m)
    }
    $list.Add($record)
    Write-JsonFile $metricsPath $list.ToArray()
    return $record
}

# ---- clean-up ---------------------------------------------------------------------------------

function Test-RealFolder {
    param([string]$Path)
    if (-not (Test-Path -LiteralPath $Path -PathType Container)) {
        return $false
    }
    $info = New-Object System.IO.DirectoryInfo (Get-FullPath $Path)
    return -not ($info.Attributes -band [System.IO.FileAttributes]::ReparsePoint)
}

function Get-SubFolders {
    param([string]$Path)
    if (-not (Test-RealFolder $Path)) {
        return ,@()
    }
    $out = New-Object System.Collections.Generic.List[string]
    foreach ($d in (New-Object System.IO.DirectoryInfo (Get-FullPath $Path)).GetDirectories()) {
        if (-not ($d.Attributes -band [System.IO.FileAttributes]::ReparsePoint)) {
            $out.Add($d.FullName)
        }
    }
    return ,$out.ToArray()
}

function Get-CleanTargets {
    $local = $env:LOCALAPPDATA
    $targets = New-Object System.Collections.Generic.List[object]
    $targets.Add(@{ name = 'User temp (%TEMP%)'; folders = @($env:TEMP); process = $null; admin = $false })
    $targets.Add(@{ name = 'Windows temp (C:\Windows\Temp)'; folders = @(Join-Path $env:windir 'Temp'); process = $null; admin = $true })
    $chromium = @(
        @{ name = 'Google Chrome cache'; data = "$local\Google\Chrome\User Data"; process = 'chrome' },
        @{ name = 'Microsoft Edge cache'; data = "$local\Microsoft\Edge\User Data"; process = 'msedge' },
        @{ name = 'Brave cache'; data = "$local\BraveSoftware\Brave-Browser\User Data"; process = 'brave' },
        @{ name = 'Vivaldi cache'; data = "$local\Vivaldi\User Data"; process = 'vivaldi' }
    )
    foreach ($c in $chromium) {
        $folders = New-Object System.Collections.Generic.List[string]
        foreach ($userData in (Get-SubFolders $c.data)) {
            foreach ($rel in @('Cache\Cache_Data', 'Code Cache', 'GPUCache')) {
                $candidate = Join-Path $userData $rel
                if (Test-RealFolder $candidate) {
                    $folders.Add($candidate)
                }
            }
        }
        if ($folders.Count -gt 0) {
            $targets.Add(@{ name = $c.name; folders = $folders.ToArray(); process = $c.process; admin = $false })
        }
    }
    $gx = "$local\Opera Software\Opera GX Stable\Cache"
    if (Test-RealFolder $gx) {
        $targets.Add(@{ name = 'Opera GX cache'; folders = @($gx); process = 'opera'; admin = $false })
    }
    $opera = "$local\Opera Software\Opera Stable\Cache"
    if (Test-RealFolder $opera) {
        $targets.Add(@{ name = 'Opera cache'; folders = @($opera); process = 'opera'; admin = $false })
    }
    $firefox = New-Object System.Collections.Generic.List[string]
    foreach ($userData in (Get-SubFolders "$local\Mozilla\Firefox\Profiles")) {
        $candidate = Join-Path $userData 'cache2'
        if (Test-RealFolder $candidate) {
            $firefox.Add($candidate)
        }
    }
    if ($firefox.Count -gt 0) {
        $targets.Add(@{ name = 'Firefox cache'; folders = $firefox.ToArray(); process = 'firefox'; admin = $false })
    }
    return ,$targets.ToArray()
}

# Every file and sub-folder below the folder, hidden and system ones included. Junctions and
# links are never entered: what they point at lies outside the cache.
function Get-TreeEntries {
    param([string]$Folder)
    $files = New-Object System.Collections.Generic.List[System.IO.FileInfo]
    $dirs = New-Object System.Collections.Generic.List[string]
    $stack = New-Object System.Collections.Generic.Stack[string]
    $stack.Push($Folder)
    while ($stack.Count -gt 0) {
        $dir = $stack.Pop()
        try {
            $entries = (New-Object System.IO.DirectoryInfo (Get-FullPath $dir)).GetFileSystemInfos()
        } catch {
            continue
        }
        foreach ($e in $entries) {
            if ($e.Attributes -band [System.IO.FileAttributes]::ReparsePoint) {
                continue
            }
            if ($e -is [System.IO.DirectoryInfo]) {
                $dirs.Add($e.FullName)
                $stack.Push($e.FullName)
            } else {
                $files.Add($e)
            }
        }
    }
    return @{ files = $files; dirs = $dirs }
}

function Measure-Target {
    param($Target)
    $bytes = [int64]0
    $count = 0
    foreach ($folder in $Target.folders) {
        if (-not (Test-RealFolder $folder)) {
            continue
        }
        $tree = Get-TreeEntries $folder
        foreach ($f in $tree.files) {
            try {
                if ($f.LastWriteTime -lt $AgeLimit) {
                    $bytes += $f.Length
                    $count++
                }
            } catch {
                $null = $_
            }
        }
    }
    return @{ bytes = $bytes; files = $count }
}

function Clear-Target {
    param($Target)
    $bytes = [int64]0
    $count = 0
    $skipped = 0
    foreach ($folder in $Target.folders) {
        if (-not (Test-RealFolder $folder)) {
            continue
        }
        $tree = Get-TreeEntries $folder
        foreach ($f in $tree.files) {
            if ($f.LastWriteTime -ge $AgeLimit) {
                continue
            }
            try {
                $size = $f.Length
                $f.Attributes = [System.IO.FileAttributes]::Normal
                $f.Delete()
                $bytes += $size
                $count++
            } catch {
                $skipped++
            }
        }
        foreach ($d in ($tree.dirs | Sort-Object -Property Length -Descending)) {
            try {
                if (@([System.IO.Directory]::GetFileSystemEntries($d)).Count -eq 0) {
                    [System.IO.Directory]::Delete($d, $false)
                }
            } catch {
                $null = $_
            }
        }
    }
    return [ordered]@{ name = $Target.name; bytes = $bytes; files = $count; skipped = $skipped }
}

function Test-ProcessRuns {
    param([string]$Name)
    return $null -ne (Get-Process -Name $Name -ErrorAction SilentlyContinue | Select-Object -First 1)
}

function Get-RecycleBinBytes {
    $total = [int64]0
    try {
        $shell = New-Object -ComObject Shell.Application
        foreach ($item in $shell.Namespace(10).Items()) {
            $total += [int64]$item.Size
        }
    } catch {
        $total = 0
    }
    return $total
}

function Invoke-CleanScan {
    $rows = New-Object System.Collections.Generic.List[object]
    # The list comes back whole, as one array: walked from a variable, it is taken apart.
    $targets = Get-CleanTargets
    foreach ($t in $targets) {
        $m = Measure-Target $t
        $blocked = $null
        if ($t.process -and (Test-ProcessRuns $t.process)) {
            $blocked = $t.process + ' is running - close it first'
        }
        $rows.Add([ordered]@{ name = $t.name; bytes = $m.bytes; files = $m.files; blockedBy = $blocked; needsAdmin = [bool]$t.admin })
    }
    return [ordered]@{ targets = $rows.ToArray(); recycleBinBytes = (Get-RecycleBinBytes);
        componentCleanup = 'DISM /Online /Cleanup-Image /StartComponentCleanup (size known only after it runs)' }
}

function Invoke-ComponentCleanup {
    $dism = Invoke-Native 'dism.exe' @('/Online', '/Cleanup-Image', '/StartComponentCleanup', '/NoRestart')
    $kept = @($dism.lines | Where-Object { $_.Trim().Length -gt 0 } | ForEach-Object { $_.Trim() } | Select-Object -Last 3)
    $caches = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\VolumeCaches'
    $folder = Join-Path $DataRoot ('backups\' + $StartedAt.ToString('yyyyMMdd-HHmmss') + '-cleanmgr')
    New-Item -ItemType Directory -Path $folder -Force | Out-Null
    $null = Invoke-Native 'reg.exe' @('export', (Convert-HivePath $caches), (Join-Path $folder 'VolumeCaches.reg'), '/y')
    $set = New-Object System.Collections.Generic.List[string]
    foreach ($h in @('Update Cleanup', 'Windows Upgrade Log Files', 'Delivery Optimization Files', 'Temporary Setup Files')) {
        $key = "$caches\$h"
        if (Test-Path -LiteralPath $key) {
            Write-RegValue $key 'StateFlags4242' 'DWord' 2
            $set.Add($h)
        }
    }
    Start-Process -FilePath 'cleanmgr.exe' -ArgumentList '/sagerun:4242' -Wait
    foreach ($h in $set) {
        Remove-ItemProperty -LiteralPath "$caches\$h" -Name 'StateFlags4242' -ErrorAction SilentlyContinue
    }
    return [ordered]@{ name = 'Windows Update cleanup'; dism = ($kept -join ' '); cleanmgrHandlers = $set.ToArray() }
}

function Invoke-Clean {
    $admin = Test-Admin
    $results = New-Object System.Collections.Generic.List[object]
    # The list comes back whole, as one array: walked from a variable, it is taken apart.
    $targets = Get-CleanTargets
    foreach ($t in $targets) {
        if ($t.admin -and -not $admin) {
            $results.Add([ordered]@{ name = $t.name; skipped = 'needs administrator rights' })
        } elseif ($t.process -and (Test-ProcessRuns $t.process)) {
            $results.Add([ordered]@{ name = $t.name; skipped = ($t.process + ' is running') })
        } else {
            $results.Add((Clear-Target $t))
        }
    }
    if ($EmptyRecycleBin) {
        try {
            Clear-RecycleBin -Force -ErrorAction Stop
        } catch {
            $null = $_
        }
        $results.Add([ordered]@{ name = 'Recycle Bin'; emptied = $true })
    }
    if ($ComponentCleanup) {
        if (-not $admin) {
            $results.Add([ordered]@{ name = 'Windows Update cleanup'; skipped = 'needs administrator rights' })
        } else {
            $results.Add((Invoke-ComponentCleanup))
        }
    }
    return [ordered]@{ results = $results.ToArray() }
}

# ---- main -------------------------------------------------------------------------------------

try {
    # The shell names its own data folder: an elevated run may run as another account, whose
    # profile the shell's journal and backups are not in.
    if (-not $DataRoot) {
        $DataRoot = Join-Path $env:LOCALAPPDATA 'Vyreshell'
    }
    if (-not (Test-Path -LiteralPath $DataRoot)) {
        New-Item -ItemType Directory -Path $DataRoot -Force | Out-Null
    }
    $JournalPath = Join-Path $DataRoot 'changes.json'
    $script:BackupDir = Join-Path $DataRoot ('backups\' + $StartedAt.ToString('yyyyMMdd-HHmmss'))
    $result = $null
    switch ($Action) {
        'Plan' {
            $result = Get-Plan
        }
        'Startup' {
            $result = Get-StartupItems
        }
        'Measure' {
            $result = Get-Metrics
        }
        'Apply' {
            $result = Invoke-Apply
        }
        'Undo' {
            $result = Invoke-Undo
        }
        'CleanScan' {
            $result = Invoke-CleanScan
        }
        'Clean' {
            $result = Invoke-Clean
        }
    }
    Write-Result $result
} catch {
    Write-Result ([ordered]@{ ok = $false; error = $_.Exception.Message })
    exit 1
}
