# Vyreshell's equaliser set-up: the one change to Equalizer APO's configuration that needs
# administrator rights, and its removal. Setup backs up config.txt, creates the include file
# vyreshell-eq.txt beside it, lets the signed-in user modify that one file and adds one include
# line to config.txt; Remove takes the line and the file away again. The answer is written as
# JSON to -OutFile. Apart from config.txt, the include file and Vyreshell's own journal and
# backups, nothing is changed.
[CmdletBinding()]
param(
    [Parameter(Mandatory = $true)]
    [ValidateSet('Setup', 'Remove')]
    [string]$Action,
    [Parameter(Mandatory = $true)]
    [string]$ConfigDir,
    [string]$User = '',
    [string]$DataRoot = '',
    [string]$OutFile,
    # Binds the arguments and ends: how the shell learns PowerShell's refusal of an elevated run.
    [switch]$BindOnly
)

if ($BindOnly) { exit 0 }

$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2

$IncludeName = 'vyreshell-eq.txt'
$IncludeLine = 'Include: vyreshell-eq.txt'
$Utf8NoBom = New-Object System.Text.UTF8Encoding $false
$StartedAt = Get-Date

# .NET resolves a path against its own current folder, which is not PowerShell's location: every
# path handed to .NET goes through here.
function Get-FullPath {
    param([string]$Path)
    return $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Path)
}

function Write-Result {
    param($Value)
    $json = ConvertTo-Json -InputObject $Value -Depth 6
    if ($OutFile) {
        [System.IO.File]::WriteAllText((Get-FullPath $OutFile), $json, $Utf8NoBom)
    } else {
        Write-Output $json
    }
}

# ---- config.txt as it is stored -----------------------------------------------------------------

# The file's text with the encoding it was written in: a byte-order mark decides; without one, text
# that is valid UTF-8 is UTF-8 and anything else the ANSI code page. Writing it back with the same
# encoding and mark keeps every line the script does not touch byte for byte.
function Read-TextFile {
    param([string]$Path)
    $bytes = [System.IO.File]::ReadAllBytes((Get-FullPath $Path))
    $preamble = 0
    if ($bytes.Length -ge 3 -and $bytes[0] -eq 0xEF -and $bytes[1] -eq 0xBB -and $bytes[2] -eq 0xBF) {
        $encoding = New-Object System.Text.UTF8Encoding $true
        $preamble = 3
    } elseif ($bytes.Length -ge 2 -and $bytes[0] -eq 0xFF -and $bytes[1] -eq 0xFE) {
        $encoding = New-Object System.Text.UnicodeEncoding $false, $true
        $preamble = 2
    } elseif ($bytes.Length -ge 2 -and $bytes[0] -eq 0xFE -and $bytes[1] -eq 0xFF) {
        $encoding = New-Object System.Text.UnicodeEncoding $true, $true
        $preamble = 2
    } else {
        $strict = New-Object System.Text.UTF8Encoding $false, $true
        try {
            $null = $strict.GetString($bytes)
            $encoding = $Utf8NoBom
        } catch {
            $encoding = [System.Text.Encoding]::Default
        }
    }
    $text = $encoding.GetString($bytes, $preamble, $bytes.Length - $preamble)
    return [pscustomobject]@{ Text = $text; Encoding = $encoding; Preamble = ($preamble -gt 0) }
}

function Write-TextFile {
    param([string]$Path, $File, [string]$Text)
    $body = $File.Encoding.GetBytes($Text)
    if ($File.Preamble) {
        $mark = $File.Encoding.GetPreamble()
        $all = New-Object byte[] ($mark.Length + $body.Length)
        [System.Array]::Copy($mark, 0, $all, 0, $mark.Length)
        [System.Array]::Copy($body, 0, $all, $mark.Length, $body.Length)
        $body = $all
    }
    [System.IO.File]::WriteAllBytes((Get-FullPath $Path), $body)
}

# The lines with their own line ends, so that joining them gives the text back.
function Split-KeepingEnds {
    param([string]$Text)
    $lines = New-Object System.Collections.Generic.List[string]
    $start = 0
    while ($start -lt $Text.Length) {
        $nl = $Text.IndexOf("`n", $start)
        if ($nl -lt 0) {
            $end = $Text.Length
        } else {
            $end = $nl + 1
        }
        $lines.Add($Text.Substring($start, $end - $start))
        $start = $end
    }
    return ,$lines.ToArray()
}

function Get-LineContent {
    param([string]$Line)
    return $Line.TrimEnd("`r", "`n")
}

# ---- the journal --------------------------------------------------------------------------------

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
# added while this run went on stay: this run's marks are applied by id and its new entry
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

function Test-EqEntry {
    param($Entry)
    return ($null -ne $Entry -and $Entry.PSObject.Properties['kind'] -and [string]$Entry.kind -ceq 'eqapo')
}

# The journal lies in the user's own folder, which any program of the user may write, and Remove
# runs elevated: it takes back only the set-up in -ConfigDir. An entry that names another
# config.txt or include file is reported and left open, and the files it names are not touched.
function Get-ForeignReason {
    param($Entry)
    foreach ($own in @(@('config', $ConfigPath), @('file', $IncludePath))) {
        $p = $Entry.PSObject.Properties[$own[0]]
        if ($p -and $null -ne $p.Value -and ([string]$p.Value).Length -gt 0 -and [string]$p.Value -ne $own[1]) {
            return ([string]$p.Value + ' is not the equaliser set-up in ' + $ConfigDir + '; left alone')
        }
    }
    return ''
}

# ---- the actions --------------------------------------------------------------------------------

function Invoke-Setup {
    if ([string]::IsNullOrEmpty($User)) {
        throw 'No user given.'
    }
    $backupDir = Join-Path $DataRoot ('backups\' + $StartedAt.ToString('yyyyMMdd-HHmmss') + '-eqapo')
    $null = New-Item -ItemType Directory -Path $backupDir -Force
    $backupFile = Join-Path $backupDir 'config.txt'
    Copy-Item -LiteralPath $ConfigPath -Destination $backupFile -Force

    if (-not (Test-Path -LiteralPath $IncludePath)) {
        $flat = "# Written by Vyreshell. Remove with Vyreshell > Optimiser > Undo all changes.`r`n" +
            "Preamp: 0 dB`r`n" +
            "GraphicEQ: 31 0; 63 0; 125 0; 250 0; 500 0; 1000 0; 2000 0; 4000 0; 8000 0; 16000 0`r`n"
        [System.IO.File]::WriteAllText((Get-FullPath $IncludePath), $flat, [System.Text.Encoding]::ASCII)
    }

    & icacls.exe $IncludePath /grant ($User + ':(M)') | Out-Null
    if ($LASTEXITCODE -ne 0) {
        throw ('Could not give ' + $User + ' access to vyreshell-eq.txt.')
    }

    $config = Read-TextFile $ConfigPath
    $present = $false
    foreach ($line in (Split-KeepingEnds $config.Text)) {
        if ((Get-LineContent $line) -ieq $IncludeLine) {
            $present = $true
        }
    }
    if (-not $present) {
        # The line goes on a line of its own, in the line ends the file already uses.
        $text = $config.Text
        if ($text.Contains("`r`n") -or -not $text.Contains("`n")) {
            $eol = "`r`n"
        } else {
            $eol = "`n"
        }
        if ($text.Length -gt 0 -and -not $text.EndsWith("`n")) {
            $text += $eol
        }
        Write-TextFile $ConfigPath $config ($text + $IncludeLine + $eol)
    }

    $entries = Read-JsonList $JournalPath
    $open = $false
    foreach ($e in $entries) {
        if ((Test-EqEntry $e) -and -not ($e.PSObject.Properties['undone'] -and $e.undone -is [bool] -and $e.undone)) {
            $open = $true
        }
    }
    if (-not $open) {
        $entry = [ordered]@{
            id = [guid]::NewGuid().ToString()
            kind = 'eqapo'
            tweak = 'app:equalizer'
            ts = (Get-Date).ToString('o')
            config = $ConfigPath
            file = $IncludePath
            backup = $backupFile
            undone = $false
        }
        Save-Journal $entries @([pscustomobject]$entry) @()
    }
    return [ordered]@{ ok = $true; file = $IncludePath; backup = $backupDir }
}

function Invoke-Remove {
    # A journal that cannot be read stops the run before anything changed.
    $entries = Read-JsonList $JournalPath
    $config = Read-TextFile $ConfigPath
    $kept = New-Object System.Text.StringBuilder
    foreach ($line in (Split-KeepingEnds $config.Text)) {
        if ((Get-LineContent $line).Trim() -ine $IncludeLine) {
            $null = $kept.Append($line)
        }
    }
    Write-TextFile $ConfigPath $config $kept.ToString()

    if (Test-Path -LiteralPath $IncludePath) {
        Remove-Item -LiteralPath $IncludePath -Force
    }

    $marked = New-Object System.Collections.Generic.List[string]
    $errors = New-Object System.Collections.Generic.List[string]
    foreach ($e in $entries) {
        if ((Test-EqEntry $e) -and $e.PSObject.Properties['id']) {
            $reason = Get-ForeignReason $e
            if ($reason) {
                $errors.Insert(0, 'app:equalizer: ' + $reason)
            } else {
                $marked.Add([string]$e.id)
            }
        }
    }
    Save-Journal $entries @() $marked.ToArray()
    $result = [ordered]@{ ok = $true; reverted = 1 }
    if ($errors.Count -gt 0) {
        $result.errors = $errors.ToArray()
    }
    return $result
}

try {
    $ConfigPath = Join-Path $ConfigDir 'config.txt'
    $IncludePath = Join-Path $ConfigDir $IncludeName
    if (-not (Test-Path -LiteralPath $ConfigPath)) {
        throw ("Equalizer APO's config.txt was not found in " + $ConfigDir + '.')
    }
    # The shell names its own data folder: the elevated run may run as another account, whose
    # profile the shell's journal and backups are not in.
    if (-not $DataRoot) {
        $DataRoot = Join-Path $env:LOCALAPPDATA 'Vyreshell'
    }
    $null = New-Item -ItemType Directory -Path $DataRoot -Force
    $JournalPath = Join-Path $DataRoot 'changes.json'
    if ($Action -eq 'Setup') {
        $result = Invoke-Setup
    } else {
        $result = Invoke-Remove
    }
    Write-Result $result
} catch {
    Write-Result ([ordered]@{ ok = $false; error = $_.Exception.Message })
    exit 1
}
