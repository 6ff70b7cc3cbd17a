# The stand-in's PowerShell host: started once by the program that uses the stand-in and kept for
# its life. Each request is one JSON line on standard input naming a script, its arguments, its
# working folder, its elevation and its environment; the script runs in a runspace of its own with
# the stand-in module's commands and drives, and the answer is one JSON line on standard output
# with its exit code and what it printed. While a script runs, the module's commands ask the
# stand-in over the same two streams, one line each way.
param(
    [Parameter(Mandatory = $true)][string]$ModulePath,
    [Parameter(Mandatory = $true)][string]$TypesPath
)

$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2

$utf8 = New-Object System.Text.UTF8Encoding $false
$requests = New-Object System.IO.StreamReader -ArgumentList ([Console]::OpenStandardInput()), $utf8
$answers = New-Object System.IO.StreamWriter -ArgumentList ([Console]::OpenStandardOutput()), $utf8

# The stand-in's types are compiled once per version of their source and kept in the temporary
# folder, so that a new host only loads them.
$hash = (Get-FileHash -LiteralPath $TypesPath -Algorithm SHA256).Hash.Substring(0, 16)
$dll = Join-Path ([System.IO.Path]::GetTempPath()) ('vyre-standin-' + $hash + '.dll')
if (-not (Test-Path -LiteralPath $dll)) {
    $tmp = $dll + '.' + $PID + '.tmp'
    Add-Type -Path $TypesPath -OutputAssembly $tmp -OutputType Library
    try {
        Move-Item -LiteralPath $tmp -Destination $dll -Force
    } catch {
        Remove-Item -LiteralPath $tmp -Force -ErrorAction SilentlyContinue
    }
}
$null = [System.Reflection.Assembly]::LoadFrom($dll)
[VyreStandIn.Exchange]::In = $requests
[VyreStandIn.Exchange]::Out = $answers

# The module's functions, parsed once, go into every run's session as its own commands.
$iss = [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault2()
$tokens = $null
$parseErrors = $null
$ast = [System.Management.Automation.Language.Parser]::ParseFile($ModulePath, [ref]$tokens, [ref]$parseErrors)
if ($parseErrors) {
    throw ('The stand-in module does not parse: ' + $parseErrors[0].Message)
}
foreach ($f in $ast.FindAll({ param($a) $a -is [System.Management.Automation.Language.FunctionDefinitionAst] }, $false)) {
    $body = $f.Body.Extent.Text
    $entry = New-Object System.Management.Automation.Runspaces.SessionStateFunctionEntry -ArgumentList $f.Name, $body.Substring(1, $body.Length - 2)
    $iss.Commands.Add($entry)
}

# Prepares a run's session: the stand-in's drives, the run's name and its working folder.
$prologue = {
    param($Drives, $Location, $Script)
    $global:StandInDrives = @()
    foreach ($d in $Drives.PSObject.Properties) {
        $null = New-PSDrive -Name $d.Name -PSProvider FileSystem -Root $d.Value -Scope Global
        $global:StandInDrives += [pscustomobject]@{ Name = $d.Name; Root = [string]$d.Value }
    }
    $global:StandInScript = $Script
    $global:StandInJournalLooks = 0
    if ($Location) {
        Set-Location -LiteralPath $Location -ErrorAction SilentlyContinue
    }
}

# PowerShell takes the en, em and horizontal-bar dashes for a parameter's dash too.
$Dashes = '-' + [char]0x2013 + [char]0x2014 + [char]0x2015

# Adds the run's arguments to its command as -File binds them: a dash and a name (-Name) is a
# parameter, "-Name:" takes the next argument whole as its value, "-Name:value" carries its own,
# and everything else is a value. Each stays the one value it was: nothing is read as code.
function Add-FileArguments($Command, $Arguments) {
    $pending = $null
    foreach ($a in @($Arguments)) {
        $arg = [string]$a
        if ($null -ne $pending) {
            $Command.Parameters.Add((New-Object System.Management.Automation.Runspaces.CommandParameter -ArgumentList $pending, $arg))
            $pending = $null
        } elseif ($arg.Length -gt 1 -and $script:Dashes.IndexOf($arg[0]) -ge 0) {
            $colon = $arg.IndexOf(':')
            if ($colon -eq $arg.Length - 1) {
                $pending = $arg.Substring(0, $colon)
            } elseif ($colon -gt 0) {
                $value = $arg.Substring($colon + 1)
                if ($value -eq '$true') {
                    $value = $true
                } elseif ($value -eq '$false') {
                    $value = $false
                }
                $Command.Parameters.Add((New-Object System.Management.Automation.Runspaces.CommandParameter -ArgumentList $arg.Substring(0, $colon), $value))
            } else {
                $Command.Parameters.Add((New-Object System.Management.Automation.Runspaces.CommandParameter -ArgumentList $arg))
            }
        } else {
            $Command.Parameters.Add((New-Object System.Management.Automation.Runspaces.CommandParameter -ArgumentList ([NullString]::Value), $arg))
        }
    }
    if ($null -ne $pending) {
        $Command.Parameters.Add((New-Object System.Management.Automation.Runspaces.CommandParameter -ArgumentList $pending))
    }
}

function Format-ErrorRecord($Record, [string]$Display) {
    $text = $Display + ' : ' + $Record.Exception.Message + "`r`n"
    $text += '    + CategoryInfo          : ' + $Record.CategoryInfo.ToString() + "`r`n"
    $text += '    + FullyQualifiedErrorId : ' + $Record.FullyQualifiedErrorId + "`r`n"
    return $text
}

function Invoke-Run($Request) {
    $saved = @{}
    foreach ($p in $Request.env.PSObject.Properties) {
        $saved[$p.Name] = [Environment]::GetEnvironmentVariable($p.Name)
        [Environment]::SetEnvironmentVariable($p.Name, [string]$p.Value)
    }
    [VyreStandIn.Exchange]::Elevated = [bool]$Request.elevated
    $console = [Console]::Out
    $stray = New-Object System.IO.StringWriter
    [Console]::SetOut($stray)
    $rs = [System.Management.Automation.Runspaces.RunspaceFactory]::CreateRunspace($iss)
    $ps = [System.Management.Automation.PowerShell]::Create()
    try {
        $rs.Open()
        $ps.Runspace = $rs
        $null = $ps.AddScript($prologue.ToString()).AddArgument($Request.drives).AddArgument($Request.cwd).AddArgument($Request.name)
        $null = $ps.Invoke()
        $ps.Commands.Clear()
        $ps.Streams.Error.Clear()
        $rs.SessionStateProxy.SetVariable('LASTEXITCODE', 0)
        $null = $ps.AddCommand($Request.script)
        Add-FileArguments $ps.Commands.Commands[0] $Request.args
        $null = $ps.AddCommand('Out-String').AddParameter('Stream').AddParameter('Width', 4096)
        # Collected as they come, so that what a script printed before it stopped is kept.
        $lines = New-Object 'System.Collections.Generic.List[psobject]'
        $failure = $null
        try {
            $null = $ps.Invoke[psobject]([object[]]@(), [System.Collections.Generic.IList[psobject]]$lines)
        } catch [System.Management.Automation.MethodInvocationException] {
            $inner = $_.Exception.InnerException
            if ($inner -is [System.Management.Automation.IContainsErrorRecord]) {
                $failure = $inner.ErrorRecord
            } else {
                throw
            }
        }
        $out = New-Object System.Text.StringBuilder
        foreach ($w in $ps.Streams.Warning) {
            $null = $out.Append('WARNING: ' + $w.Message + "`r`n")
        }
        foreach ($l in $lines) {
            $null = $out.Append([string]$l + "`r`n")
        }
        $err = New-Object System.Text.StringBuilder
        foreach ($e in $ps.Streams.Error) {
            $null = $err.Append((Format-ErrorRecord $e $Request.display))
        }
        if ($null -ne $failure) {
            $null = $err.Append((Format-ErrorRecord $failure $Request.display))
            $code = 1
        } else {
            $code = $rs.SessionStateProxy.GetVariable('LASTEXITCODE')
            if ($null -eq $code) {
                $code = 0
            }
        }
        return [ordered]@{ done = $true; exit = [int64]$code; out = $out.ToString(); err = $err.ToString() }
    } catch {
        return [ordered]@{ done = $true; exit = 1; out = ''; err = 'The stand-in PowerShell host failed: ' + $_.Exception.Message + "`r`n" }
    } finally {
        $ps.Dispose()
        $rs.Dispose()
        [Console]::SetOut($console)
        foreach ($k in $saved.Keys) {
            [Environment]::SetEnvironmentVariable($k, $saved[$k])
        }
    }
}

while ($true) {
    $line = $requests.ReadLine()
    if ($null -eq $line) {
        break
    }
    if ($line.Trim().Length -eq 0) {
        continue
    }
    $answer = Invoke-Run (ConvertFrom-Json -InputObject $line)
    $answers.Write((ConvertTo-Json -InputObject $answer -Compress) + "`n")
    $answers.Flush()
}
