# The stand-in module: the Windows commands and programs the shell's scripts use that PowerShell 7
# on this machine lacks or answers differently, each backed by the stand-in's state. The host adds
# every function here to each run's session, where a function takes precedence over a cmdlet of
# the same name; the real cmdlets are called by their module-qualified names.

# One call into the stand-in: the call's name and arguments go out as one line, its value comes
# back; a failed call stops with the stand-in's message.
function Invoke-StandIn {
    param([string]$Call, $Arguments = @{})
    $line = ConvertTo-Json -InputObject ([ordered]@{ call = $Call; args = $Arguments }) -Compress -Depth 8
    $answer = ConvertFrom-Json -InputObject ([VyreStandIn.Exchange]::Call($line))
    if ($answer.PSObject.Properties['error']) {
        throw [string]$answer.error
    }
    return $answer.value
}

# A Windows path as this machine names it.
function Get-StandInNativePath {
    param([string]$Path)
    return $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Path)
}

# Windows joins with backslashes.
function Join-Path {
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true, Position = 0, ValueFromPipeline = $true)]
        [AllowEmptyString()]
        [string[]]$Path,
        [Parameter(Position = 1)]
        [AllowEmptyString()]
        [string]$ChildPath,
        [Parameter(Position = 2, ValueFromRemainingArguments = $true)]
        [string[]]$AdditionalChildPath
    )
    process {
        foreach ($joined in (Microsoft.PowerShell.Management\Join-Path @PSBoundParameters)) {
            $joined.Replace('/', '\')
        }
    }
}

# Test-Path as the real cmdlet answers it. A script's second look for its journal is the one
# before it writes the journal back: a test can hold the run there.
function Test-Path {
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0, ValueFromPipeline = $true)]
        [AllowEmptyString()]
        [AllowNull()]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)]
        [Alias('PSPath', 'LP')]
        [AllowEmptyString()]
        [AllowNull()]
        [string[]]$LiteralPath,
        [Microsoft.PowerShell.Commands.TestPathType]$PathType = 'Any',
        [switch]$IsValid
    )
    process {
        foreach ($p in @($Path) + @($LiteralPath)) {
            if ($p -and ($p -split '[\\/]')[-1] -ieq 'changes.json') {
                $global:StandInJournalLooks += 1
                if ($global:StandInJournalLooks -eq 2) {
                    $null = Invoke-StandIn 'hold' @{ name = ([string]$global:StandInScript).ToLowerInvariant() + ':journal-write' }
                }
            }
        }
        Microsoft.PowerShell.Management\Test-Path @PSBoundParameters
    }
}

# icacls FILE /grant USER:(M): gives the user the right to change that one file.
function icacls.exe {
    $file = [string]$args[0]
    $answer = Invoke-StandIn 'icacls' @{ file = $file; path = (Get-StandInNativePath $file); args = @($args | Select-Object -Skip 1 | ForEach-Object { [string]$_ }) }
    $global:LASTEXITCODE = [int]$answer.exit
    ([string]$answer.out).TrimEnd("`r", "`n") -split "`r`n"
}
