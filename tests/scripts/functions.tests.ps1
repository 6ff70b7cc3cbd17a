# The shell's scripts' own functions, run in PowerShell over small fixtures: each script's
# functions are defined from its text without running its body, and what they reach of Windows
# (signatures, the registry, CIM, programs) is a function of the same name defined here.
# Prints one line per failed case and exits 1 when any failed.
$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2

$ScriptsDir = Join-Path $PSScriptRoot '../../shell/optimiser/scripts'
$script:Failures = New-Object System.Collections.Generic.List[string]
$script:Work = Join-Path ([System.IO.Path]::GetTempPath()) ('script-functions-' + [guid]::NewGuid().ToString('N'))
$null = New-Item -ItemType Directory -Path $script:Work

function Check([string]$Case, $Actual, $Expected) {
    $a = ConvertTo-Json -InputObject $Actual -Depth 6 -Compress
    $e = ConvertTo-Json -InputObject $Expected -Depth 6 -Compress
    if ($a -cne $e) {
        $script:Failures.Add("${Case}: got $a, want $e")
    }
}

# The script's top-level function definitions and the assignments of the named script variables,
# as text to dot-source.
function Get-ScriptFunctions([string]$Name, [string[]]$Variables = @()) {
    $ast = [System.Management.Automation.Language.Parser]::ParseFile((Join-Path $ScriptsDir $Name), [ref]$null, [ref]$null)
    $out = @()
    foreach ($s in $ast.EndBlock.Statements) {
        if ($s -is [System.Management.Automation.Language.FunctionDefinitionAst]) {
            $out += $s.Extent.Text
        } elseif ($s -is [System.Management.Automation.Language.AssignmentStatementAst] -and
            $s.Left -is [System.Management.Automation.Language.VariableExpressionAst] -and
            $Variables -contains ($s.Left.VariablePath.UserPath -replace '^script:', '')) {
            $out += $s.Extent.Text
        }
    }
    return $out
}

function New-Journal([string]$Name, [object[]]$Items) {
    $path = Join-Path $script:Work $Name
    [System.IO.File]::WriteAllText($path, (ConvertTo-Json -InputObject $Items -Depth 6))
    return $path
}

function Read-Json([string]$Path) {
    return @([System.IO.File]::ReadAllText($Path) | ConvertFrom-Json)
}

# ---- the scan: the signature rule -----------------------------------------------------------

foreach ($f in (Get-ScriptFunctions 'phase1-scan.ps1' @('SignatureCache'))) { . ([scriptblock]::Create($f)) }
$script:UserWritable = @('c:\users\u\appdata\local\temp')
$script:TempRoot = 'c:\users\u\appdata\local\temp'

# A file stands for a signature: its status as Windows answers it, the real enum.
$script:Signatures = @{}
function Test-Path { param([string]$LiteralPath, [string]$PathType) return $script:Signatures.ContainsKey($LiteralPath) }
function Get-AuthenticodeSignature {
    param([string]$LiteralPath, $ErrorAction)
    $status = $script:Signatures[$LiteralPath]
    if ($null -eq $status) {
        return $null
    }
    return [pscustomobject]@{
        Status = [System.Management.Automation.SignatureStatus]$status
        SignerCertificate = [pscustomobject]@{ Subject = 'CN=Fabrikam Ltd, O=Fabrikam Ltd, C=GB' }
    }
}

$signatureCases = @(
    # file, status Windows answers, the assessment's reason and risk
    @('C:\Program Files\A\a.exe', 'Valid', 'signed: Fabrikam Ltd', 'Info'),
    @('C:\Program Files\B\b.exe', 'NotSigned', 'binary is not digitally signed', 'Medium'),
    @('C:\Program Files\C\c.exe', 'HashMismatch', 'signature does not match file (tampered?)', 'High'),
    @('C:\Program Files\D\d.exe', 'UnknownError', 'signature status: UnknownError', 'Medium'),
    @('C:\Program Files\E\e.exe', 'NotTrusted', 'signature status: NotTrusted', 'Medium')
)
foreach ($c in $signatureCases) {
    $script:Signatures[$c[0]] = $c[1]
}
$script:Signatures['C:\Program Files\F\f.exe'] = $null
foreach ($c in $signatureCases) {
    $state = Get-SignatureState $c[0]
    Check "signature of a $($c[1]) file" @($state.Status, $state.Publisher) @($c[1], 'Fabrikam Ltd')
    $assessment = Get-Assessment $c[0] ('"' + $c[0] + '" /run')
    Check "assessment of a $($c[1]) file" @($assessment.Reason, $assessment.Risk) @($c[2], $c[3])
}
Check 'a file with no answer' (Get-SignatureState 'C:\Program Files\F\f.exe').Status 'Unknown'
Check 'a missing file' (Get-SignatureState 'C:\gone.exe').Status 'Missing'
Check 'no file' (Get-SignatureState '').Status 'NoPath'
$script:Signatures['c:\users\u\appdata\local\temp\t.exe'] = 'NotSigned'
Check 'an unsigned file in TEMP' (Get-Assessment 'c:\users\u\appdata\local\temp\t.exe' 't.exe').Reason `
    'binary is not digitally signed; runs from a user-writable folder; runs from %TEMP%'
Remove-Item Function:\Test-Path, Function:\Get-AuthenticodeSignature

# ---- the journal, in both scripts that write it -----------------------------------------------

foreach ($script in @('eq-apo.ps1', 'phase2-optimise.ps1')) {
    foreach ($f in (Get-ScriptFunctions $script @('Utf8NoBom'))) { . ([scriptblock]::Create($f)) }
    $a = [pscustomobject]@{ id = 'a'; kind = 'eqapo'; undone = $false }
    $b = [pscustomobject]@{ id = 'b'; kind = 'registry'; undone = $false }
    $c = [pscustomobject]@{ id = 'c'; kind = 'registry'; undone = $false }

    # The shell wrote b while the run went on: it stays, a is marked, c appended.
    $JournalPath = New-Journal "$script-meanwhile.json" @($a, $b)
    Save-Journal -ReadAtStart @($a) -Added @($c) -Marked @('a')
    Check "$script keeps an entry written meanwhile" @(Read-Json $JournalPath | ForEach-Object { "$($_.id):$($_.undone)" }) `
        @('a:True', 'b:False', 'c:False')

    # Unreadable when written again: what the run read at its start is kept.
    $JournalPath = Join-Path $script:Work "$script-broken.json"
    [System.IO.File]::WriteAllText($JournalPath, '[{"id": "a",')
    Save-Journal -ReadAtStart @([pscustomobject]@{ id = 'a'; kind = 'eqapo'; undone = $false }) -Added @($c) -Marked @('a')
    Check "$script falls back to the journal read at the start" @(Read-Json $JournalPath | ForEach-Object { "$($_.id):$($_.undone)" }) `
        @('a:True', 'c:False')

    $JournalPath = Join-Path $script:Work "$script-none.json"
    Check "$script reads no journal as none" (Read-JsonList $JournalPath).Count 0
    [System.IO.File]::WriteAllText($JournalPath, '{"id": "x"}')
    Check "$script reads one entry as a list" @(Read-JsonList $JournalPath | ForEach-Object { $_.id }) @('x')
}

# ---- the equaliser's set-up -----------------------------------------------------------------

foreach ($f in (Get-ScriptFunctions 'eq-apo.ps1' @('IncludeName', 'IncludeLine', 'Utf8NoBom'))) { . ([scriptblock]::Create($f)) }

# config.txt goes back byte for byte in the encoding it came in.
$texts = @(
    @('UTF-8 with a mark', [byte[]](0xEF, 0xBB, 0xBF) + [System.Text.Encoding]::UTF8.GetBytes("Preamp: -3 dB`r`nÜber`r`n")),
    @('UTF-16 LE', [byte[]](0xFF, 0xFE) + [System.Text.Encoding]::Unicode.GetBytes("Preamp: 0 dB`nx")),
    @('UTF-16 BE', [byte[]](0xFE, 0xFF) + [System.Text.Encoding]::BigEndianUnicode.GetBytes("a`r`nb")),
    @('UTF-8 without a mark', [System.Text.Encoding]::UTF8.GetBytes("Filter: ON PK Fc 100 Hz`nno end"))
)
foreach ($t in $texts) {
    $path = Join-Path $script:Work 'config.txt'
    [System.IO.File]::WriteAllBytes($path, $t[1])
    $file = Read-TextFile $path
    Check "$($t[0]) splits into lines that join back" ((Split-KeepingEnds $file.Text) -join '') $file.Text
    Write-TextFile $path $file $file.Text
    Check "$($t[0]) is written back unchanged" ([Convert]::ToBase64String([System.IO.File]::ReadAllBytes($path))) ([Convert]::ToBase64String($t[1]))
}

# An error half-way (the access right cannot be given): the run stops with its reason before it
# touches config.txt or the journal.
$ConfigDir = Join-Path $script:Work 'eq'
$null = New-Item -ItemType Directory -Path $ConfigDir
$ConfigPath = Join-Path $ConfigDir 'config.txt'
$IncludePath = Join-Path $ConfigDir 'vyreshell-eq.txt'
[System.IO.File]::WriteAllText($ConfigPath, "Preamp: 0 dB`r`n")
$DataRoot = Join-Path $script:Work 'eq-data'
$JournalPath = New-Journal 'eq-journal.json' @([pscustomobject]@{ id = 'z'; kind = 'registry'; undone = $false })
$StartedAt = Get-Date
$User = 'u'
function icacls.exe { $global:LASTEXITCODE = 5 }
$message = $null
try { $null = Invoke-Setup } catch { $message = $_.Exception.Message }
Check 'a refused access right stops the set-up' $message 'Could not give u access to vyreshell-eq.txt.'
Check 'config.txt is untouched' ([System.IO.File]::ReadAllText($ConfigPath)) "Preamp: 0 dB`r`n"
Check 'the journal is untouched' @(Read-Json $JournalPath | ForEach-Object { $_.id }) @('z')
function icacls.exe { $global:LASTEXITCODE = 0 }
$null = Invoke-Setup
$null = Invoke-Setup
Check 'set-up adds its line once' ([System.IO.File]::ReadAllText($ConfigPath)) "Preamp: 0 dB`r`nInclude: vyreshell-eq.txt`r`n"
Check 'set-up journals itself once' @(Read-Json $JournalPath | ForEach-Object { $_.kind }) @('registry', 'eqapo')
$null = Invoke-Remove
Check 'remove takes the line away' ([System.IO.File]::ReadAllText($ConfigPath)) "Preamp: 0 dB`r`n"
Check 'remove marks the entry undone' @(Read-Json $JournalPath | ForEach-Object { "$($_.kind):$($_.undone)" }) @('registry:False', 'eqapo:True')
Check 'remove deletes the include file' (Test-Path -LiteralPath $IncludePath) $false
Remove-Item Function:\icacls.exe

# ---- the optimisation: catalogue, apply and undo, measurements --------------------------------

foreach ($f in (Get-ScriptFunctions 'phase2-optimise.ps1' @('HighPerformance', 'GuidPattern', 'Utf8NoBom', 'BackedUp', 'Added'))) { . ([scriptblock]::Create($f)) }
$Accent = '#1793d1'
$catalogue = @(Get-Catalogue)
$ids = @($catalogue | ForEach-Object { $_.id })
Check 'the catalogue ids are those the shell shows' $ids @(Get-Content -Raw (Join-Path $PSScriptRoot 'tweak-catalogue.json') | ConvertFrom-Json)
Check 'the catalogue ids are unique' @($ids | Sort-Object -Unique).Count $ids.Count

# A registry of keys (lower-case path -> @{ name -> @(type, value) }) in place of Windows'.
$script:Reg = @{}
function Test-RegPath([string]$Path) { return $Path -like 'HK??:\*' }
function Test-Path {
    param([string]$LiteralPath, [string]$PathType = 'Any')
    if (-not (Test-RegPath $LiteralPath)) {
        return Microsoft.PowerShell.Management\Test-Path -LiteralPath $LiteralPath -PathType $PathType
    }
    return $script:Reg.ContainsKey($LiteralPath.ToLowerInvariant())
}
function New-Item { param([string]$Path, [switch]$Force) if (-not (Test-Path -LiteralPath $Path)) { $script:Reg[$Path.ToLowerInvariant()] = @{} } }
function Remove-Item { param([string]$LiteralPath, [switch]$Force) $script:Reg.Remove($LiteralPath.ToLowerInvariant()) }
function New-ItemProperty { param([string]$LiteralPath, [string]$Name, [string]$PropertyType, $Value, [switch]$Force) $script:Reg[$LiteralPath.ToLowerInvariant()][$Name] = @($PropertyType, $Value) }
function Remove-ItemProperty { param([string]$LiteralPath, [string]$Name, $ErrorAction) $script:Reg[$LiteralPath.ToLowerInvariant()].Remove($Name) }
function Get-Item {
    param([string]$LiteralPath)
    $values = $script:Reg[$LiteralPath.ToLowerInvariant()]
    $key = [pscustomobject]@{ ValueCount = $values.Count; SubKeyCount = 0 }
    $key | Add-Member ScriptMethod GetValueNames { @($values.Keys) }.GetNewClosure()
    $key | Add-Member ScriptMethod GetValueKind { param($n) $values[$n][0] }.GetNewClosure()
    $key | Add-Member ScriptMethod GetValue { param($n, $d, $o) $values[$n][1] }.GetNewClosure()
    $key | Add-Member ScriptMethod OpenSubKey { param($n, $w) $this }
    $key | Add-Member ScriptMethod DeleteValue { param($n, $t) $values.Remove($n) }.GetNewClosure()
    $key | Add-Member ScriptMethod Close { }
    return $key
}
function Test-Admin { return $true }
$script:Native = New-Object System.Collections.Generic.List[string]
$script:NativeFails = ''
function Invoke-Native {
    param([string]$Exe, [string[]]$Arguments)
    $line = $Exe + ' ' + ($Arguments -join ' ')
    $script:Native.Add($line)
    if ($script:NativeFails -and $line -like $script:NativeFails) {
        return @{ code = 1; lines = @('refused') }
    }
    return @{ code = 0; lines = @() }
}
function Get-RegistrySnapshot {
    return ConvertTo-Json -InputObject ($script:Reg.Keys | Sort-Object | ForEach-Object {
            $k = $_; @($k) + @($script:Reg[$k].Keys | Sort-Object | ForEach-Object { "$_=$($script:Reg[$k][$_] -join ':')" }) }) -Compress
}

# Every registry tweak applied and undone, over keys that are there with other values for half of
# the tweaks and missing for the rest: the registry ends as it began.
$script:BackupDir = Join-Path $script:Work 'backups'
$null = [System.IO.Directory]::CreateDirectory($script:BackupDir)
$n = 0
foreach ($t in $catalogue) {
    if ($t.kind -ne 'registry' -or $n++ % 2) {
        continue
    }
    foreach ($s in $t.settings) {
        if (-not (Test-Path -LiteralPath $s.path)) { New-Item -Path $s.path -Force }
        New-ItemProperty -LiteralPath $s.path -Name $s.name -PropertyType $s.type -Value 12345 -Force
    }
}
$before = Get-RegistrySnapshot
foreach ($t in $catalogue) {
    foreach ($s in $t.settings) {
        Set-LoggedValue $t.id $s.path $s.name $s.type $s.value
    }
}
$JournalPath = Join-Path $script:Work 'optimise-journal.json'
Save-Journal -ReadAtStart @() -Added $script:Added.ToArray() -Marked @()
$changed = @($catalogue | Where-Object { $_.kind -eq 'registry' -and $_.settings.Count -gt 0 }).Count
Check 'apply changes the registry' ((Get-RegistrySnapshot) -ne $before) $true
$Ids = @()
$undo = Invoke-Undo
Check 'undo all puts the registry back' (Get-RegistrySnapshot) $before
Check 'undo all marks every entry' @(Read-Json $JournalPath | Where-Object { -not $_.undone }).Count 0
Check 'undo all answers ok' @($undo.ok, @($undo.errors).Count) @($true, 0)

# An error half-way through an undo: the entry that failed stays open with its reason, the rest
# are undone.
$JournalPath = New-Journal 'optimise-half.json' @(
    [pscustomobject]@{ id = '1'; tweak = 'power.high-performance'; kind = 'powerplan'; previous = '381b4222-f694-41f0-9685-ff5bb260df2e'; created = ''; undone = $false },
    [pscustomobject]@{ id = '2'; tweak = 'game.mode'; kind = 'registry'; path = 'HKCU:\Software\Microsoft\GameBar'; name = 'AutoGameModeEnabled'; existed = $false; keyCreated = $true; undone = $false })
New-Item -Path 'HKCU:\Software\Microsoft\GameBar' -Force
New-ItemProperty -LiteralPath 'HKCU:\Software\Microsoft\GameBar' -Name 'AutoGameModeEnabled' -PropertyType DWord -Value 1 -Force
$script:NativeFails = 'powercfg /setactive*'
$undo = Invoke-Undo
Check 'a failed undo is reported' @($undo.ok, $undo.reverted, @($undo.errors)) @($false, 1, @('power.high-performance: powercfg /setactive failed: refused'))
Check 'only the undone entries are marked' @(Read-Json $JournalPath | ForEach-Object { "$($_.id):$($_.undone)" }) @('1:False', '2:True')
Check 'the key the tweak created is gone' (Test-Path -LiteralPath 'HKCU:\Software\Microsoft\GameBar') $false
$script:NativeFails = ''

# Apply stopped half-way (the power plan cannot be switched): what it wrote before stays in the
# journal, so that Undo takes it back; without a restore point it changes nothing at all.
$script:RestorePoints = 0
$script:RestorePointsWork = $true
function Get-ComputerRestorePoint { param($ErrorAction) return @(0..$script:RestorePoints | Select-Object -Skip 1) }
function Checkpoint-Computer { param($Description, $RestorePointType) if ($script:RestorePointsWork) { $script:RestorePoints++ } }
$JournalPath = New-Journal 'optimise-apply.json' @([pscustomobject]@{ id = 'old'; tweak = 'look.dark'; kind = 'registry'; name = ''; undone = $true })
$script:Added = New-Object System.Collections.Generic.List[object]
$script:BackedUp = @{}
$script:Reg = @{}
$Ids = @('game.mode;;power.high-performance')
$DisableStartup = @()
$EnableStartup = @()
$script:NativeFails = 'powercfg /*'
$script:RestorePointsWork = $false
$message = $null
try { $null = Invoke-Apply } catch { $message = $_.Exception.Message }
Check 'apply without a restore point stops' $message 'Windows did not create a restore point (is System Protection turned on for C:?). Nothing was changed.'
Check 'apply without a restore point changes nothing' @(@($script:Reg.Keys) -like 'hkcu:*').Count 0
$script:RestorePointsWork = $true
$message = $null
try { $null = Invoke-Apply } catch { $message = $_.Exception.Message }
Check "apply reports the step that failed ($message)" ($message -like "powercfg*") $true
Check 'what apply wrote before the failure is journaled' @(Read-Json $JournalPath | ForEach-Object { "$($_.tweak):$($_.name)" }) `
    @('look.dark:', 'game.mode:AutoGameModeEnabled', 'game.mode:AllowAutoGameMode')
$Ids = @('game.mode')
$null = Invoke-Undo
Check 'and undo takes it back' @(@($script:Reg.Keys) | Where-Object { $_ -like 'hkcu:*' -and $script:Reg[$_].Count }).Count 0
$script:NativeFails = ''

# Measurements: the figures from CIM, no boot log without rights, each record kept after the last.
function Get-CimInstance {
    param([string]$ClassName, [string]$Filter)
    if ($ClassName -eq 'Win32_OperatingSystem') {
        return [pscustomobject]@{ TotalVisibleMemorySize = 16777216; FreePhysicalMemory = 4194304; LastBootUpTime = [datetime]'2026-01-02T03:04:05' }
    }
    return @([pscustomobject]@{ DeviceID = 'C:'; FreeSpace = 107374182400; Size = 536870912000 })
}
function Get-WinEvent { throw 'Attempted to perform an unauthorized operation.' }
function Get-Process { return @(1, 2, 3) }
$DataRoot = Join-Path $script:Work 'metrics'
$null = [System.IO.Directory]::CreateDirectory($DataRoot)
$Label = 'before'
$null = Get-Metrics
$Label = 'after'
$m = Get-Metrics
Check 'a measurement' @($m.ramUsedGB, $m.ramTotalGB, $m.processes, $m.disks[0].drive, $m.disks[0].freeGB, $m.disks[0].sizeGB, $m.boot.bootMs) @([double]12, [double]16, 3, 'C:', [double]100, [double]500, $null)
Check 'measurements are kept in order' @(Read-Json (Join-Path $DataRoot 'metrics.json') | ForEach-Object { $_.label }) @('before', 'after')

Microsoft.PowerShell.Management\Remove-Item Function:\Test-Path, Function:\New-Item, Function:\Remove-Item
Microsoft.PowerShell.Management\Remove-Item -LiteralPath $script:Work -Recurse -Force
foreach ($f in $script:Failures) {
    Write-Output $f
}
if ($script:Failures.Count) {
    exit 1
}
Write-Output 'all cases passed'
