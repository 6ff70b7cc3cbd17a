# Vyreshell security scan: a read-only sweep of the places where unwanted software starts itself
# or hides. It reports findings with a reason and a risk; it never changes, moves or deletes
# anything. Every step or lookup that fails is skipped.
param(
    [string]$OutFile,
    [switch]$IncludeInfo,
    [string]$DataRoot = '',
    # Binds the arguments and ends: how the shell learns PowerShell's refusal of an elevated run.
    [switch]$BindOnly
)

if ($BindOnly) { exit 0 }

$ErrorActionPreference = 'SilentlyContinue'

$script:Findings = New-Object System.Collections.Generic.List[object]
$script:SignatureCache = @{}

function Add-Finding {
    param([string]$Category, [string]$Item, [string]$Location, [string]$Reason, [string]$Risk, [string]$Path)
    if ($Risk -eq 'Info' -and -not $IncludeInfo) {
        return
    }
    $script:Findings.Add([pscustomobject][ordered]@{
        category = $Category
        item     = $Item
        location = $Location
        reason   = $Reason
        risk     = $Risk
        path     = $Path
    })
}

function Get-NormalFolder([string]$Folder) {
    if ([string]::IsNullOrEmpty($Folder)) {
        return $null
    }
    return $Folder.ToLowerInvariant().TrimEnd('\')
}

$script:TempRoot = Get-NormalFolder $env:TEMP
$script:UserWritable = @(
    $env:TEMP, $env:APPDATA, $env:LOCALAPPDATA,
    $(if ($env:USERPROFILE) { Join-Path $env:USERPROFILE 'Downloads' } else { $null }),
    $env:PUBLIC, $env:ProgramData, 'C:\Windows\Temp'
) | ForEach-Object { Get-NormalFolder $_ } | Where-Object { $_ }

function Test-UserWritable([string]$File) {
    if ([string]::IsNullOrEmpty($File)) {
        return $false
    }
    $lower = $File.ToLowerInvariant()
    foreach ($folder in $script:UserWritable) {
        if ($lower.StartsWith($folder + '\')) {
            return $true
        }
    }
    return $false
}

# The file a command line runs.
function Resolve-CommandFile([string]$CommandLine) {
    if ([string]::IsNullOrWhiteSpace($CommandLine)) {
        return ''
    }
    $text = [Environment]::ExpandEnvironmentVariables($CommandLine).Trim()
    $file = ''
    if ($text.StartsWith('"')) {
        $end = $text.IndexOf('"', 1)
        if ($end -gt 0) {
            $file = $text.Substring(1, $end - 1)
        } else {
            $file = $text.Substring(1)
        }
    } else {
        $parts = $text -split ' '
        for ($n = $parts.Count; $n -ge 1; $n--) {
            $candidate = ($parts[0..($n - 1)] -join ' ')
            if (Test-Path -LiteralPath $candidate -PathType Leaf) {
                $file = $candidate
                break
            }
            if (Test-Path -LiteralPath ($candidate + '.exe') -PathType Leaf) {
                $file = $candidate + '.exe'
                break
            }
        }
        if (-not $file) {
            $file = $parts[0]
        }
    }
    if ($file -and -not [System.IO.Path]::IsPathRooted($file)) {
        $app = Get-Command -Name $file -CommandType Application -ErrorAction SilentlyContinue | Select-Object -First 1
        if ($app) {
            $file = $app.Path
        }
    }
    $leaf = ''
    if ($file) {
        $leaf = (Split-Path -Path $file -Leaf).ToLowerInvariant()
    }
    if (@('rundll32.exe', 'regsvr32.exe', 'mshta.exe', 'wscript.exe', 'cscript.exe') -contains $leaf) {
        $m = [regex]::Match($text, '[A-Za-z]:\\[^,"]+?\.(dll|vbs|js|hta|ocx|cpl)', 'IgnoreCase')
        if ($m.Success) {
            $file = $m.Value
        }
    }
    return $file
}

function Get-SignatureState([string]$File) {
    if ([string]::IsNullOrEmpty($File)) {
        return [pscustomobject]@{ Status = 'NoPath'; Publisher = '' }
    }
    if ($script:SignatureCache.ContainsKey($File)) {
        return $script:SignatureCache[$File]
    }
    $state = $null
    if (-not (Test-Path -LiteralPath $File -PathType Leaf)) {
        $state = [pscustomobject]@{ Status = 'Missing'; Publisher = '' }
    } else {
        $sig = Get-AuthenticodeSignature -LiteralPath $File -ErrorAction SilentlyContinue
        $status = 'Unknown'
        $publisher = ''
        if ($sig) {
            # Valid is the enum's value 0: test for a status, not for a true one.
            if ($null -ne $sig.Status) {
                $status = [string]$sig.Status
            }
            if ($sig.SignerCertificate) {
                $publisher = Get-Publisher $sig.SignerCertificate.Subject
            }
        }
        $state = [pscustomobject]@{ Status = $status; Publisher = $publisher }
    }
    $script:SignatureCache[$File] = $state
    return $state
}

function Get-Publisher([string]$Subject) {
    if ([string]::IsNullOrEmpty($Subject)) {
        return ''
    }
    if ($Subject.StartsWith('CN=')) {
        $name = $Subject.Substring(3)
        if ($name.StartsWith('"')) {
            $name = $name.Substring(1)
        }
        $end = $name.IndexOfAny([char[]]@(',', '"'))
        if ($end -ge 0) {
            $name = $name.Substring(0, $end)
        }
        return $name
    }
    return $Subject
}

function Get-Risk([int]$Score) {
    if ($Score -ge 4) {
        return 'High'
    }
    if ($Score -ge 2) {
        return 'Medium'
    }
    if ($Score -ge 1) {
        return 'Low'
    }
    return 'Info'
}

# Score and reasons of a file and the command line that runs it.
function Get-Assessment([string]$File, [string]$CommandLine) {
    $sig = Get-SignatureState $File
    $score = 0
    $reasons = New-Object System.Collections.Generic.List[string]
    $status = $sig.Status
    if ($status -eq 'NotSigned') {
        $reasons.Add('binary is not digitally signed')
        $score += 2
    } elseif ($status -eq 'HashMismatch') {
        $reasons.Add('signature does not match file (tampered?)')
        $score += 4
    } elseif ($status -eq 'Missing') {
        $reasons.Add('target file does not exist (orphaned entry)')
        $score += 1
    } elseif ($status -eq 'NoPath') {
        $reasons.Add('could not resolve target')
        $score += 1
    } elseif ($status -ne 'Valid') {
        $reasons.Add("signature status: $status")
        $score += 2
    }
    if ($status -ne 'Valid' -and (Test-UserWritable $File)) {
        $reasons.Add('runs from a user-writable folder')
        $score += 1
    }
    if ($File -and $script:TempRoot -and $File.ToLowerInvariant().StartsWith($script:TempRoot)) {
        $reasons.Add('runs from %TEMP%')
        $score += 2
    }
    $cmd = [string]$CommandLine
    if ($cmd -match '(?i)-(e|enc|encodedcommand)\s+[A-Za-z0-9+/=]{20,}') {
        $reasons.Add('encoded PowerShell command')
        $score += 3
    }
    if ($cmd -match '(?i)-(w|windowstyle)\s+hidden' -or $cmd -match '(?i)-nop.*-w\s+h') {
        $reasons.Add('hidden PowerShell window')
        $score += 2
    }
    if ($cmd -match '(?i)(downloadstring|invoke-webrequest|iwr\s|bitsadmin|certutil.*-urlcache|frombase64string)') {
        $reasons.Add('downloads or decodes content at run time')
        $score += 3
    }
    if ($cmd -match '(?i)mshta(\.exe)?.*https?:') {
        $reasons.Add('mshta runs remote script')
        $score += 3
    }
    $reason = ($reasons -join '; ')
    if ($reasons.Count -eq 0) {
        $reason = 'signed: ' + $sig.Publisher
    }
    return [pscustomobject]@{ Score = $score; Risk = (Get-Risk $score); Reason = $reason }
}

function Get-FileAgeDays([System.IO.FileInfo]$File) {
    return [int][math]::Floor(((Get-Date) - $File.LastWriteTime).TotalDays)
}

# ---- 1. Start-up registry keys -------------------------------------------------------------
Write-Output '[1/7] Startup registry keys'
$runKeys = @(
    'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run',
    'HKCU:\Software\Microsoft\Windows\CurrentVersion\RunOnce',
    'HKLM:\Software\Microsoft\Windows\CurrentVersion\Run',
    'HKLM:\Software\Microsoft\Windows\CurrentVersion\RunOnce',
    'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Run',
    'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\RunOnce',
    'HKCU:\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run',
    'HKLM:\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run'
)
foreach ($key in $runKeys) {
    try {
        $props = Get-ItemProperty -LiteralPath $key -ErrorAction Stop
    } catch {
        continue
    }
    foreach ($p in $props.PSObject.Properties) {
        if ($p.Name -like 'PS*') {
            continue
        }
        $command = [string]$p.Value
        $file = Resolve-CommandFile $command
        $a = Get-Assessment $file $command
        Add-Finding 'Startup (registry)' $p.Name $key $a.Reason $a.Risk $command
    }
}
try {
    $winlogon = Get-ItemProperty -LiteralPath 'HKLM:\Software\Microsoft\Windows NT\CurrentVersion\Winlogon' -ErrorAction Stop
    $shellValue = [string]$winlogon.Shell
    if ($shellValue -and $shellValue -ne 'explorer.exe') {
        Add-Finding 'Startup (registry)' 'Winlogon Shell' 'HKLM\...\Winlogon' "Shell is '$shellValue' instead of explorer.exe" 'High' $shellValue
    }
    $userinit = [string]$winlogon.Userinit
    if ($userinit -and $userinit.TrimEnd(',').ToLowerInvariant() -ne 'c:\windows\system32\userinit.exe') {
        Add-Finding 'Startup (registry)' 'Winlogon Userinit' 'HKLM\...\Winlogon' "Userinit has extra entries: $userinit" 'High' $userinit
    }
} catch {
}

# ---- 2. Start-up folders ---------------------------------------------------------------------
Write-Output '[2/7] Startup folders'
$shell = $null
try {
    $shell = New-Object -ComObject WScript.Shell
} catch {
}
# The start-up folders as the shell names them.
$startupFolders = @()
if ($shell) {
    $startupFolders = @($shell.SpecialFolders.Item('Startup'), $shell.SpecialFolders.Item('AllUsersStartup'))
}
foreach ($folder in $startupFolders) {
    if (-not $folder -or -not (Test-Path -LiteralPath $folder)) {
        continue
    }
    foreach ($f in (Get-ChildItem -LiteralPath $folder -File -Force -ErrorAction SilentlyContinue)) {
        if ($f.Name -eq 'desktop.ini') {
            continue
        }
        $target = $f.FullName
        $command = $f.FullName
        if ($f.Extension -eq '.lnk' -and $shell) {
            try {
                $link = $shell.CreateShortcut($f.FullName)
                $target = $link.TargetPath
                $command = ('"' + $link.TargetPath + '" ' + $link.Arguments)
            } catch {
            }
        }
        $a = Get-Assessment $target $command
        $reason = $a.Reason
        $risk = $a.Risk
        if (@('.vbs', '.js', '.bat', '.cmd', '.ps1', '.hta') -contains $f.Extension.ToLowerInvariant()) {
            $reason = 'script file in Startup folder; ' + $reason
            if ($risk -ne 'High') {
                $risk = 'Medium'
            }
        }
        Add-Finding 'Startup (folder)' $f.Name $folder $reason $risk $command
    }
}

# ---- 3. Scheduled tasks ----------------------------------------------------------------------
Write-Output '[3/7] Scheduled tasks'
foreach ($task in (Get-ScheduledTask -ErrorAction SilentlyContinue)) {
    if ($task.State -eq 'Disabled') {
        continue
    }
    foreach ($action in $task.Actions) {
        if (-not $action.Execute) {
            continue
        }
        $command = ([string]$action.Execute + ' ' + [string]$action.Arguments)
        $file = Resolve-CommandFile ([string]$action.Execute)
        $a = Get-Assessment $file $command
        $risk = $a.Risk
        $reason = $a.Reason
        if ($task.TaskPath -like '\Microsoft\*' -and ($risk -eq 'Info' -or $risk -eq 'Low')) {
            continue
        }
        if ($task.Settings -and $task.Settings.Hidden) {
            $reason = $reason + '; task is marked hidden'
            if ($risk -eq 'Info') {
                $risk = 'Low'
            }
        }
        Add-Finding 'Scheduled task' $task.TaskName $task.TaskPath $reason $risk $command
    }
}

# ---- 4. Services -----------------------------------------------------------------------------
Write-Output '[4/7] Services'
foreach ($svc in (Get-CimInstance -ClassName Win32_Service -ErrorAction SilentlyContinue)) {
    $image = [string]$svc.PathName
    if (-not $image) {
        continue
    }
    $file = Resolve-CommandFile $image
    if ($file -and (Split-Path -Path $file -Leaf) -ieq 'svchost.exe') {
        $dll = $null
        try {
            $params = Get-ItemProperty -LiteralPath ("HKLM:\SYSTEM\CurrentControlSet\Services\" + $svc.Name + "\Parameters") -ErrorAction Stop
            $dll = [string]$params.ServiceDll
        } catch {
        }
        if (-not $dll) {
            continue
        }
        $file = [Environment]::ExpandEnvironmentVariables($dll)
    }
    $sig = Get-SignatureState $file
    if ($sig.Status -eq 'Valid') {
        Add-Finding 'Service' $svc.Name $svc.StartMode 'signed' 'Info' $image
        continue
    }
    $a = Get-Assessment $file $image
    $risk = $a.Risk
    $reason = $a.Reason
    if ($svc.StartMode -eq 'Disabled' -and $risk -eq 'Medium') {
        $risk = 'Low'
    }
    if (-not $image.StartsWith('"') -and $image -match '^[A-Za-z]:\\[^"]* [^"]*\.exe') {
        $reason = $reason + '; unquoted path with spaces'
    }
    Add-Finding 'Service' ($svc.DisplayName + ' (' + $svc.Name + ')') ('StartMode=' + $svc.StartMode + ', State=' + $svc.State) $reason $risk $image
}

# ---- 5. Executables in temporary and application-data folders ----------------------------------
Write-Output '[5/7] Executables in TEMP / APPDATA'
$exeExt = @('.exe', '.scr', '.com', '.pif', '.dll')
$scriptExt = @('.vbs', '.vbe', '.js', '.jse', '.hta', '.ps1', '.bat', '.cmd', '.wsf')
foreach ($root in @($env:TEMP, 'C:\Windows\Temp')) {
    if (-not $root -or -not (Test-Path -LiteralPath $root)) {
        continue
    }
    $scriptsPerFolder = [ordered]@{}
    $files = Get-ChildItem -LiteralPath $root -File -Recurse -Depth 4 -Force -ErrorAction SilentlyContinue |
        Where-Object { ($exeExt -contains $_.Extension.ToLowerInvariant()) -or ($scriptExt -contains $_.Extension.ToLowerInvariant()) } |
        Select-Object -First 400
    foreach ($f in $files) {
        $ext = $f.Extension.ToLowerInvariant()
        if ($scriptExt -contains $ext) {
            $dir = $f.DirectoryName
            if ($scriptsPerFolder.Contains($dir)) {
                $scriptsPerFolder[$dir] = $scriptsPerFolder[$dir] + 1
            } else {
                $scriptsPerFolder[$dir] = 1
            }
            continue
        }
        $state = (Get-SignatureState $f.FullName).Status
        if ($state -eq 'Valid' -and -not $IncludeInfo) {
            continue
        }
        $risk = 'Info'
        if ($state -eq 'NotSigned' -or $state -eq 'HashMismatch') {
            $risk = 'Medium'
        }
        $days = Get-FileAgeDays $f
        Add-Finding 'File in TEMP' $f.Name $f.DirectoryName "signature: $state; $days day(s) old" $risk $f.FullName
    }
    foreach ($dir in $scriptsPerFolder.Keys) {
        $count = $scriptsPerFolder[$dir]
        Add-Finding 'File in TEMP' "$count script file(s)" $dir 'loose scripts in Temp (often an unpacked browser extension or installer)' 'Low' $dir
    }
}

$toolNames = @('tor', 'xmrig', 'xmr-stak', 'nssm', 'psexec', 'ncat', 'nc', 'nc64', 'plink', 'ngrok', 'frpc', 'chisel', 'anydesk', 'rclone')
$skipFolders = @('\Temp\', '\Packages\', '\Microsoft\WindowsApps\', '\node_modules\', '\Claude-Data\')
foreach ($root in @($env:APPDATA, $env:LOCALAPPDATA)) {
    if (-not $root -or -not (Test-Path -LiteralPath $root)) {
        continue
    }
    foreach ($f in (Get-ChildItem -LiteralPath $root -File -Force -ErrorAction SilentlyContinue)) {
        $ext = $f.Extension.ToLowerInvariant()
        if (($exeExt -contains $ext) -or ($scriptExt -contains $ext)) {
            Add-Finding 'File in APPDATA' $f.Name $root 'executable or script sitting directly in the AppData root' 'Medium' $f.FullName
        }
    }
    $perApp = [ordered]@{}
    $files = Get-ChildItem -LiteralPath $root -File -Recurse -Depth 3 -Force -ErrorAction SilentlyContinue |
        Where-Object { @('.exe', '.scr', '.com', '.pif') -contains $_.Extension.ToLowerInvariant() } |
        Where-Object {
            $full = $_.FullName
            -not ($skipFolders | Where-Object { $full.IndexOf($_, [StringComparison]::OrdinalIgnoreCase) -ge 0 })
        } |
        Select-Object -First 3000
    foreach ($f in $files) {
        $state = (Get-SignatureState $f.FullName).Status
        if ($state -eq 'Valid') {
            continue
        }
        if ($state -eq 'HashMismatch') {
            Add-Finding 'File in APPDATA' $f.Name $f.DirectoryName 'signature does not match file (tampered?)' 'High' $f.FullName
            continue
        }
        $base = [System.IO.Path]::GetFileNameWithoutExtension($f.Name).ToLowerInvariant()
        if ($toolNames -contains $base) {
            Add-Finding 'File in APPDATA' $f.Name $f.DirectoryName "unsigned $base - a tool often bundled by malware (proxy/miner/remote access); check you installed it on purpose" 'High' $f.FullName
            continue
        }
        $relative = $f.FullName.Substring($root.TrimEnd('\').Length).TrimStart('\')
        $app = ($relative -split '\\')[0]
        if ($relative.IndexOf('\') -lt 0) {
            continue
        }
        if (-not $perApp.Contains($app)) {
            $perApp[$app] = New-Object System.Collections.Generic.List[string]
        }
        $perApp[$app].Add($f.Name)
    }
    foreach ($app in $perApp.Keys) {
        $names = $perApp[$app]
        $sample = (($names | Select-Object -Unique | Select-Object -First 4) -join ', ')
        $folder = (Join-Path $root $app)
        Add-Finding 'File in APPDATA' ("" + $names.Count + " unsigned .exe file(s)") $folder "unsigned executables, e.g. $sample - normal for games/mods, check if you don't recognise the app" 'Low' $folder
    }
}

# ---- 6. Browser extensions -------------------------------------------------------------------
Write-Output '[6/7] Browser extensions'
$broad = @('<all_urls>', 'webRequest', 'webRequestBlocking', 'proxy', 'debugger', 'nativeMessaging', 'management', 'cookies', 'history', 'clipboardRead', 'declarativeNetRequestWithHostAccess', '*://*/*', 'http://*/*', 'https://*/*')

function Get-BroadPermissions($Permissions) {
    $found = New-Object System.Collections.Generic.List[string]
    foreach ($p in $Permissions) {
        if ($p -is [string] -and ($broad -contains $p) -and -not $found.Contains($p)) {
            $found.Add($p)
        }
    }
    return , $found
}

function Get-ExtensionName($Manifest, [string]$Folder) {
    $name = [string]$Manifest.name
    if ($name -match '^__MSG_(.+)__$') {
        $key = $Matches[1]
        $locale = 'en'
        if ($Manifest.default_locale) {
            $locale = [string]$Manifest.default_locale
        }
        $messagesFile = Join-Path $Folder ('_locales\' + $locale + '\messages.json')
        try {
            $messages = Get-Content -LiteralPath $messagesFile -Raw -Encoding UTF8 -ErrorAction Stop | ConvertFrom-Json
            foreach ($m in $messages.PSObject.Properties) {
                if ($m.Name -ieq $key) {
                    $name = [string]$m.Value.message
                    break
                }
            }
        } catch {
        }
    }
    return $name
}

$chromium = [ordered]@{
    'Chrome'  = Join-Path $env:LOCALAPPDATA 'Google\Chrome\User Data'
    'Edge'    = Join-Path $env:LOCALAPPDATA 'Microsoft\Edge\User Data'
    'Brave'   = Join-Path $env:LOCALAPPDATA 'BraveSoftware\Brave-Browser\User Data'
    'Opera'   = Join-Path $env:APPDATA 'Opera Software\Opera Stable'
    'Vivaldi' = Join-Path $env:LOCALAPPDATA 'Vivaldi\User Data'
}
foreach ($browser in $chromium.Keys) {
    $dataDir = $chromium[$browser]
    if (-not (Test-Path -LiteralPath $dataDir)) {
        continue
    }
    $profiles = @()
    if (Test-Path -LiteralPath (Join-Path $dataDir 'Extensions')) {
        $profiles += Get-Item -LiteralPath $dataDir
    }
    $profiles += Get-ChildItem -LiteralPath $dataDir -Directory -ErrorAction SilentlyContinue |
        Where-Object { Test-Path -LiteralPath (Join-Path $_.FullName 'Extensions') }
    foreach ($profileDir in $profiles) {
        $settings = $null
        $prefsFile = Join-Path $profileDir.FullName 'Secure Preferences'
        if (Test-Path -LiteralPath $prefsFile) {
            try {
                $prefs = Get-Content -LiteralPath $prefsFile -Raw -Encoding UTF8 -ErrorAction Stop | ConvertFrom-Json
                $settings = $prefs.extensions.settings
            } catch {
            }
        }
        foreach ($ext in (Get-ChildItem -LiteralPath (Join-Path $profileDir.FullName 'Extensions') -Directory -ErrorAction SilentlyContinue)) {
            $manifestFile = Get-ChildItem -LiteralPath $ext.FullName -Filter 'manifest.json' -File -Recurse -Depth 1 -ErrorAction SilentlyContinue | Select-Object -First 1
            if (-not $manifestFile) {
                continue
            }
            try {
                $manifest = Get-Content -LiteralPath $manifestFile.FullName -Raw -Encoding UTF8 -ErrorAction Stop | ConvertFrom-Json
            } catch {
                continue
            }
            $info = $null
            if ($settings) {
                $info = $settings.($ext.Name)
            }
            if ($info -and ($info.location -eq 5 -or $info.location -eq 10)) {
                continue
            }
            $permissions = @()
            $permissions += @($manifest.permissions)
            $permissions += @($manifest.host_permissions)
            $permissions += @($manifest.optional_permissions)
            $found = Get-BroadPermissions $permissions
            $risk = 'Info'
            $reasons = New-Object System.Collections.Generic.List[string]
            if ($found.Count -gt 0) {
                $reasons.Add('broad permissions: ' + ($found -join ', '))
                $risk = 'Low'
            }
            if ($info -and $info.from_webstore -eq $false) {
                $reasons.Add('not installed from the web store')
                if ($found.Count -gt 0) {
                    $risk = 'Medium'
                } else {
                    $risk = 'Low'
                }
            }
            if ($info -and $info.location -eq 3) {
                $reasons.Add('loaded via policy/external registry')
            }
            if ($reasons.Count -eq 0) {
                $reasons.Add('store extension, ordinary permissions')
            }
            $name = Get-ExtensionName $manifest $manifestFile.DirectoryName
            Add-Finding "Browser extension ($browser)" ($name + ' v' + [string]$manifest.version) ($profileDir.Name + '\Extensions\' + $ext.Name) ($reasons -join '; ') $risk $manifestFile.DirectoryName
        }
    }
}

$firefoxProfiles = Join-Path $env:APPDATA 'Mozilla\Firefox\Profiles'
if (Test-Path -LiteralPath $firefoxProfiles) {
    foreach ($profileDir in (Get-ChildItem -LiteralPath $firefoxProfiles -Directory -ErrorAction SilentlyContinue)) {
        $listFile = Join-Path $profileDir.FullName 'extensions.json'
        if (-not (Test-Path -LiteralPath $listFile)) {
            continue
        }
        try {
            $list = Get-Content -LiteralPath $listFile -Raw -Encoding UTF8 -ErrorAction Stop | ConvertFrom-Json
        } catch {
            continue
        }
        foreach ($addon in $list.addons) {
            if ($addon.type -ne 'extension' -or $addon.isBuiltin -or $addon.location -eq 'app-system-defaults') {
                continue
            }
            $permissions = @()
            if ($addon.userPermissions) {
                $permissions += @($addon.userPermissions.permissions)
                $permissions += @($addon.userPermissions.origins)
            }
            $found = Get-BroadPermissions $permissions
            $reasons = New-Object System.Collections.Generic.List[string]
            $risk = 'Info'
            if ($addon.signedState -lt 2) {
                $reasons.Add('not signed by Mozilla')
                $risk = 'Medium'
            } elseif ($found.Count -gt 0) {
                $risk = 'Low'
            }
            if ($found.Count -gt 0) {
                $reasons.Add('broad permissions: ' + ($found -join ', '))
            }
            if ($reasons.Count -eq 0) {
                $reasons.Add('signed add-on, ordinary permissions')
            }
            Add-Finding 'Browser extension (Firefox)' ([string]$addon.defaultLocale.name + ' v' + [string]$addon.version) ([string]$addon.id) ($reasons -join '; ') $risk ([string]$addon.path)
        }
    }
}

# ---- 7. Hosts file, proxy, Defender exclusions -------------------------------------------------
Write-Output '[7/7] Hosts file, proxy, Defender exclusions'
$hostsPath = Join-Path $env:SystemRoot 'System32\drivers\etc\hosts'
$sinkholes = @('0.0.0.0', '127.0.0.1', '::1')
$sensitive = '(?i)(microsoft|windowsupdate|google|bank|paypal|apple|facebook|amazon|defender|avast|kaspersky|eset|malwarebytes)'
if (Test-Path -LiteralPath $hostsPath) {
    foreach ($raw in (Get-Content -LiteralPath $hostsPath -ErrorAction SilentlyContinue)) {
        $line = ([string]$raw).Trim()
        if (-not $line -or $line.StartsWith('#')) {
            continue
        }
        $words = $line -split '\s+'
        $address = $words[0]
        $names = (($words | Select-Object -Skip 1) -join ' ')
        $isSinkhole = $sinkholes -contains $address
        $touchy = $names -match $sensitive
        if ($isSinkhole) {
            $reason = 'blocks this host (sinkhole)'
        } else {
            $reason = "redirects to $address"
        }
        if ($touchy) {
            $reason = $reason + '; touches a security/vendor/banking domain'
        }
        $risk = 'Info'
        if ($touchy -and -not $isSinkhole) {
            $risk = 'High'
        } elseif ($touchy) {
            $risk = 'Medium'
        } elseif (-not $isSinkhole) {
            $risk = 'Low'
        }
        Add-Finding 'Hosts file' $names $hostsPath $reason $risk $line
    }
}

try {
    $inet = Get-ItemProperty -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Internet Settings' -ErrorAction Stop
    if ($inet.ProxyEnable -eq 1) {
        $server = [string]$inet.ProxyServer
        Add-Finding 'Proxy' "ProxyServer=$server" 'HKCU Internet Settings' 'a system proxy is enabled - make sure you set it' 'Medium' $server
    }
    if ($inet.AutoConfigURL) {
        $url = [string]$inet.AutoConfigURL
        Add-Finding 'Proxy' "AutoConfigURL=$url" 'HKCU Internet Settings' 'a PAC script controls where traffic goes' 'Medium' $url
    }
} catch {
}
try {
    $winhttp = ((netsh winhttp show proxy) -join ' ')
    if ($winhttp -and $winhttp -notmatch '(?i)direct access') {
        Add-Finding 'Proxy' 'WinHTTP proxy' 'netsh winhttp' ('machine proxy set: ' + $winhttp.Trim()) 'Medium' ''
    }
} catch {
}

try {
    $pref = Get-MpPreference -ErrorAction Stop
    $kinds = @(
        @{ List = $pref.ExclusionPath; Kind = 'path' },
        @{ List = $pref.ExclusionProcess; Kind = 'process' },
        @{ List = $pref.ExclusionExtension; Kind = 'extension' }
    )
    foreach ($k in $kinds) {
        foreach ($entry in @($k.List)) {
            $text = [string]$entry
            if (-not $text -or $text -like '*Must be an administrator*') {
                continue
            }
            Add-Finding 'Defender exclusion' $text 'Defender preferences' ($k.Kind + ' is excluded from scanning') 'Medium' $text
        }
    }
} catch {
}

# ---- Result ----------------------------------------------------------------------------------
$order = @{ 'High' = 0; 'Medium' = 1; 'Low' = 2; 'Info' = 3 }
$sorted = @($script:Findings | Sort-Object -Property @{ Expression = { $order[$_.risk] } }, @{ Expression = { $_.category } }, @{ Expression = { $_.item } })

if (-not $OutFile) {
    if (-not $DataRoot) {
        $DataRoot = Join-Path $env:LOCALAPPDATA 'Vyreshell'
    }
    $reports = Join-Path $DataRoot 'reports'
    New-Item -ItemType Directory -Path $reports -Force | Out-Null
    $OutFile = Join-Path $reports ('scan-' + (Get-Date -Format 'yyyyMMdd-HHmmss') + '.json')
}
if ($sorted.Count -eq 0) {
    $json = '[]'
} elseif ($sorted.Count -eq 1) {
    $json = ConvertTo-Json -InputObject $sorted[0] -Depth 4
} else {
    $json = ConvertTo-Json -InputObject $sorted -Depth 4
}
# .NET resolves a path against its own current folder, which is not PowerShell's location.
$fullOut = $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($OutFile)
[System.IO.File]::WriteAllText($fullOut, $json, (New-Object System.Text.UTF8Encoding($true)))
Write-Output ("Findings: " + $sorted.Count + "  ->  " + $OutFile)
