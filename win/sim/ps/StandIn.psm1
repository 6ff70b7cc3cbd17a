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

# A path of this machine in Windows form: below a stand-in drive's folder, on that drive.
function ConvertTo-StandInWindowsPath {
    param([string]$Path)
    if (-not $Path.StartsWith('/')) {
        return $Path
    }
    foreach ($d in $global:StandInDrives) {
        $root = $d.Root.TrimEnd('/')
        if ($Path -eq $root -or $Path.StartsWith($root + '/') -or $root -eq '') {
            return $d.Name + ':\' + $Path.Substring($root.Length).TrimStart('/').Replace('/', '\')
        }
    }
    return $Path
}

# Files and folders show Windows paths: FullName (and a file's DirectoryName) in Windows form.
function Add-StandInWindowsNames {
    param([Parameter(ValueFromPipeline = $true)]$Item)
    process {
        if ($Item -is [System.IO.FileSystemInfo]) {
            $Item | Add-Member -NotePropertyName FullName -NotePropertyValue (ConvertTo-StandInWindowsPath $Item.FullName) -Force
            if ($Item -is [System.IO.FileInfo]) {
                $Item | Add-Member -NotePropertyName DirectoryName -NotePropertyValue (ConvertTo-StandInWindowsPath $Item.DirectoryName) -Force
            }
        }
        $Item
    }
}

function Test-StandInRegistryPath {
    param([string]$Path)
    return $Path -match '^(?i)(HKCU|HKLM|HKCR|HKU):|^(?i)(Registry::)?HKEY_'
}

function Get-ChildItem {
    [CmdletBinding(DefaultParameterSetName = 'Items')]
    param(
        [Parameter(ParameterSetName = 'Items', Position = 0, ValueFromPipeline = $true)]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralItems', Mandatory = $true)]
        [Alias('PSPath', 'LP')]
        [string[]]$LiteralPath,
        [Parameter(Position = 1)]
        [string]$Filter,
        [string[]]$Include,
        [string[]]$Exclude,
        [Alias('s')]
        [switch]$Recurse,
        [uint32]$Depth,
        [switch]$Force,
        [switch]$Name,
        [switch]$Directory,
        [switch]$File,
        [switch]$Hidden
    )
    process {
        foreach ($p in @($Path) + @($LiteralPath)) {
            if ($p -and (Test-StandInRegistryPath $p)) {
                throw 'The stand-in lists no registry keys with Get-ChildItem.'
            }
        }
        Microsoft.PowerShell.Management\Get-ChildItem @PSBoundParameters | Add-StandInWindowsNames
    }
}

function Get-Item {
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0, ValueFromPipeline = $true)]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)]
        [Alias('PSPath', 'LP')]
        [string[]]$LiteralPath,
        [switch]$Force
    )
    process {
        $all = @(@($Path) + @($LiteralPath) | Where-Object { $_ })
        if ($all.Count -gt 0 -and (Test-StandInRegistryPath $all[0])) {
            foreach ($p in $all) {
                $key = Get-StandInRegistryKey $p
                if ($null -eq $key) {
                    $e = New-Object System.Management.Automation.ItemNotFoundException ("Cannot find path '" + $p + "' because it does not exist.")
                    $PSCmdlet.WriteError((New-Object System.Management.Automation.ErrorRecord $e, 'PathNotFound,Microsoft.PowerShell.Commands.GetItemCommand', 'ObjectNotFound', $p))
                } else {
                    $key
                }
            }
            return
        }
        Microsoft.PowerShell.Management\Get-Item @PSBoundParameters | Add-StandInWindowsNames
    }
}

# A registry key's values as Get-ItemProperty shows them; other paths go to the real cmdlet.
function Get-ItemProperty {
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0, ValueFromPipeline = $true)]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)]
        [Alias('PSPath', 'LP')]
        [string[]]$LiteralPath,
        [Parameter(Position = 1)]
        [string[]]$Name
    )
    process {
        foreach ($key in @($Path) + @($LiteralPath)) {
            if (-not $key) {
                continue
            }
            if (-not (Test-StandInRegistryPath $key)) {
                Microsoft.PowerShell.Management\Get-ItemProperty @PSBoundParameters
                return
            }
            $values = @(Invoke-StandIn 'reg-values' @{ key = $key })
            if (-not (Invoke-StandIn 'reg-key-exists' @{ key = $key })) {
                $e = New-Object System.Management.Automation.ItemNotFoundException ("Cannot find path '" + $key + "' because it does not exist.")
                $PSCmdlet.WriteError((New-Object System.Management.Automation.ErrorRecord $e, 'PathNotFound,Microsoft.PowerShell.Commands.GetItemPropertyCommand', 'ObjectNotFound', $key))
                continue
            }
            $item = [ordered]@{}
            foreach ($v in @($values)) {
                if ($Name -and -not ($Name | Where-Object { $_ -ieq $v.name })) {
                    continue
                }
                $item[$v.name] = ConvertFrom-StandInRegistryValue $v
            }
            foreach ($n in @($Name)) {
                if ($n -and -not ($item.Keys | Where-Object { $_ -ieq $n })) {
                    $e = New-Object System.Management.Automation.PSArgumentException ('Property ' + $n + ' does not exist at path ' + $key + '.')
                    $PSCmdlet.WriteError((New-Object System.Management.Automation.ErrorRecord $e, 'System.Management.Automation.PSArgumentException,Microsoft.PowerShell.Commands.GetItemPropertyCommand', 'InvalidArgument', $n))
                }
            }
            if ($Name -and $item.Count -eq 0) {
                continue
            }
            $item['PSPath'] = 'Microsoft.PowerShell.Core\Registry::' + $key
            $item['PSChildName'] = ($key -split '\\')[-1]
            $item['PSProvider'] = 'Microsoft.PowerShell.Core\Registry'
            [pscustomobject]$item
        }
    }
}

function ConvertFrom-StandInRegistryValue {
    param($Value)
    switch ([string]$Value.type) {
        'DWord' {
            # Windows hands a DWORD to .NET as a signed 32-bit number.
            $n = [int64]$Value.value
            if ($n -gt [int32]::MaxValue) {
                $n -= 4294967296
            }
            return [int32]$n
        }
        'QWord' { return [int64]$Value.value }
        'MultiString' { return [string[]]@($Value.value) }
        'Binary' { return [byte[]]@($Value.value) }
        default { return [string]$Value.value }
    }
}

# The scheduled tasks of Task Scheduler.
function Get-ScheduledTask {
    [CmdletBinding()]
    param([Parameter(Position = 0)][string[]]$TaskName, [string[]]$TaskPath)
    foreach ($t in @(Invoke-StandIn 'tasks')) {
        if ($TaskName -and -not ($TaskName | Where-Object { $t.TaskName -like $_ })) {
            continue
        }
        if ($TaskPath -and -not ($TaskPath | Where-Object { $t.TaskPath -like $_ })) {
            continue
        }
        $actions = @(foreach ($a in @($t.Actions)) { [pscustomobject]@{ Execute = [string]$a.Execute; Arguments = [string]$a.Arguments } })
        [pscustomobject]@{
            TaskName = [string]$t.TaskName
            TaskPath = [string]$t.TaskPath
            State = [string]$t.State
            Actions = $actions
            Settings = [pscustomobject]@{ Hidden = [bool]$t.Hidden }
        }
    }
}

# The CIM classes the scripts read.
function Get-CimInstance {
    [CmdletBinding()]
    param([Parameter(Position = 0)][Alias('Class')][string]$ClassName, [string]$Filter, [string]$Namespace)
    switch ($ClassName) {
        'Win32_Service' {
            foreach ($s in @(Invoke-StandIn 'services')) {
                [pscustomobject]@{ Name = [string]$s.Name; DisplayName = [string]$s.DisplayName; PathName = $s.PathName; StartMode = [string]$s.StartMode; State = [string]$s.State }
            }
        }
        'Win32_OperatingSystem' {
            $os = Invoke-StandIn 'os'
            [pscustomobject]@{
                TotalVisibleMemorySize = [uint64]$os.TotalVisibleMemorySize
                FreePhysicalMemory = [uint64]$os.FreePhysicalMemory
                LastBootUpTime = (Get-Date).AddMilliseconds(-[double]$os.UpMs)
            }
        }
        'Win32_LogicalDisk' {
            foreach ($d in @(Invoke-StandIn 'disks')) {
                [pscustomobject]@{ DeviceID = [string]$d.DeviceID; DriveType = 3; FreeSpace = [uint64]$d.FreeSpace; Size = [uint64]$d.Size }
            }
        }
        default {
            $e = New-Object System.Management.Automation.RuntimeException ('Invalid class ' + $ClassName)
            $PSCmdlet.WriteError((New-Object System.Management.Automation.ErrorRecord $e, 'HRESULT 0x80041010,Microsoft.Management.Infrastructure.CimCmdlets.GetCimInstanceCommand', 'ObjectNotFound', $ClassName))
        }
    }
}

# A file's Authenticode signature: Status is the real SignatureStatus value.
function Get-AuthenticodeSignature {
    [CmdletBinding(DefaultParameterSetName = 'ByPath')]
    param(
        [Parameter(ParameterSetName = 'ByPath', Mandatory = $true, Position = 0)]
        [Alias('FilePath')]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'ByLiteralPath', Mandatory = $true)]
        [Alias('PSPath')]
        [string[]]$LiteralPath
    )
    foreach ($p in @($Path) + @($LiteralPath)) {
        if (-not $p) {
            continue
        }
        $windows = ConvertTo-StandInWindowsPath (Get-StandInNativePath $p)
        $s = Invoke-StandIn 'signature' @{ path = $windows }
        $certificate = $null
        if ($s.subject) {
            $certificate = [pscustomobject]@{ Subject = [string]$s.subject }
        }
        [pscustomobject]@{
            Status = [System.Management.Automation.SignatureStatus]([string]$s.status)
            StatusMessage = ''
            Path = $windows
            SignerCertificate = $certificate
        }
    }
}

# Defender's preferences.
function Get-MpPreference {
    [CmdletBinding()]
    param()
    $e = Invoke-StandIn 'defender-exclusions'
    [pscustomobject]@{
        ExclusionPath = [string[]]@($e.ExclusionPath)
        ExclusionProcess = [string[]]@($e.ExclusionProcess)
        ExclusionExtension = [string[]]@($e.ExclusionExtension)
    }
}

function netsh {
    if ((@($args) -join ' ') -ieq 'winhttp show proxy') {
        $global:LASTEXITCODE = 0
        return ([string](Invoke-StandIn 'netsh-winhttp-proxy')).TrimEnd("`r", "`n") -split "`r?`n"
    }
    $global:LASTEXITCODE = 1
    'The following command was not found: ' + (@($args) -join ' ') + '.'
}

# COM objects: Windows Script Host's shell (shortcuts and special folders); everything else is
# New-Object's own.
function New-Object {
    [CmdletBinding(DefaultParameterSetName = 'Net')]
    param(
        [Parameter(ParameterSetName = 'Net', Mandatory = $true, Position = 0)]
        [string]$TypeName,
        [Parameter(ParameterSetName = 'Net', Position = 1)]
        [Alias('Args')]
        [object[]]$ArgumentList,
        [Parameter(ParameterSetName = 'Com', Mandatory = $true)]
        [string]$ComObject,
        [switch]$Strict,
        [System.Collections.IDictionary]$Property
    )
    if ($PSCmdlet.ParameterSetName -ne 'Com') {
        return Microsoft.PowerShell.Utility\New-Object @PSBoundParameters
    }
    if ($ComObject -ieq 'WScript.Shell') {
        $folders = [pscustomobject]@{}
        $folders | Add-Member -MemberType ScriptMethod -Name Item -Value {
            param([string]$Name)
            switch ($Name) {
                'Startup' { return $env:APPDATA + '\Microsoft\Windows\Start Menu\Programs\Startup' }
                'AllUsersStartup' { return $env:ProgramData + '\Microsoft\Windows\Start Menu\Programs\StartUp' }
                'Desktop' { return $env:USERPROFILE + '\Desktop' }
                default { return '' }
            }
        }
        $shell = [pscustomobject]@{ SpecialFolders = $folders }
        $shell | Add-Member -MemberType ScriptMethod -Name CreateShortcut -Value {
            param([string]$File)
            $link = Invoke-StandIn 'shell-link' @{ path = (Get-StandInNativePath $File) }
            if ($null -eq $link) {
                return [pscustomobject]@{ FullName = $File; TargetPath = ''; Arguments = '' }
            }
            return [pscustomobject]@{ FullName = $File; TargetPath = [string]$link.TargetPath; Arguments = [string]$link.Arguments }
        }
        return $shell
    }
    if ($ComObject -ieq 'Shell.Application') {
        $shell = [pscustomobject]@{}
        $shell | Add-Member -MemberType ScriptMethod -Name Namespace -Value {
            param($Folder)
            $ns = [pscustomobject]@{ Folder = [int]$Folder }
            $ns | Add-Member -MemberType ScriptMethod -Name Items -Value {
                if ($this.Folder -ne 10) {
                    return @()
                }
                return @(foreach ($size in @(Invoke-StandIn 'recycle-bin')) { [pscustomobject]@{ Size = [int64]$size } })
            }
            return $ns
        }
        return $shell
    }
    throw ('Retrieving the COM class factory for component ' + $ComObject + ' failed: 80040154 Class not registered.')
}

# A registry key as Get-Item answers it: its value names, kinds and values.
function Get-StandInRegistryKey {
    param([string]$Key)
    if (-not (Invoke-StandIn 'reg-key-exists' @{ key = $Key })) {
        return $null
    }
    $values = @(Invoke-StandIn 'reg-values' @{ key = $Key; raw = $true })
    $subkeys = @(Invoke-StandIn 'reg-subkeys' @{ key = $Key })
    $k = [pscustomobject]@{
        Name = $Key
        PSPath = 'Microsoft.PowerShell.Core\Registry::' + $Key
        ValueCount = @($values).Count
        SubKeyCount = $subkeys.Count
        StandInValues = @($values)
        StandInKey = $Key
    }
    $k | Add-Member -MemberType ScriptMethod -Name GetValueNames -Value {
        return [string[]]@($this.StandInValues | ForEach-Object { [string]$_.name })
    }
    $k | Add-Member -MemberType ScriptMethod -Name GetSubKeyNames -Value {
        return [string[]]@(Invoke-StandIn 'reg-subkeys' @{ key = $this.StandInKey })
    }
    $k | Add-Member -MemberType ScriptMethod -Name GetValueKind -Value {
        param([string]$Name)
        $v = @($this.StandInValues | Where-Object { $_.name -ieq $Name }) | Select-Object -First 1
        if ($null -eq $v) {
            throw 'The specified registry key does not exist.'
        }
        return [Microsoft.Win32.RegistryValueKind]([string]$v.type)
    }
    $k | Add-Member -MemberType ScriptMethod -Name GetValue -Value {
        param([string]$Name, $Default = $null, $Options = $null)
        $v = @($this.StandInValues | Where-Object { $_.name -ieq $Name }) | Select-Object -First 1
        if ($null -eq $v) {
            return $Default
        }
        if ($v.type -eq 'ExpandString' -and -not ($Options -and ([int]$Options -band 1))) {
            return [Environment]::ExpandEnvironmentVariables([string]$v.value)
        }
        return (ConvertFrom-StandInRegistryValue $v)
    }
    $k | Add-Member -MemberType ScriptMethod -Name OpenSubKey -Value {
        param([string]$Name, $Writable = $false)
        $sub = $this.StandInKey
        if ($Name) {
            $sub = $sub + '\' + $Name
        }
        $opened = Get-StandInRegistryKey $sub
        if ($opened) {
            $opened | Add-Member -NotePropertyName StandInWritable -NotePropertyValue ([bool]$Writable)
        }
        return $opened
    }
    # DeleteValue takes the name as it stands, without wildcards.
    $k | Add-Member -MemberType ScriptMethod -Name DeleteValue -Value {
        param([string]$Name, $ThrowOnMissingValue = $true)
        if (-not ($this.PSObject.Properties['StandInWritable'] -and $this.StandInWritable)) {
            throw 'Cannot write to the registry key.'
        }
        if (-not (Invoke-StandIn 'reg-delete-value' @{ key = $this.StandInKey; name = $Name }) -and $ThrowOnMissingValue) {
            throw 'No value exists with that name.'
        }
    }
    $k | Add-Member -MemberType ScriptMethod -Name Close -Value { }
    return $k
}

function New-Item {
    [CmdletBinding()]
    param(
        [Parameter(Position = 0, ValueFromPipelineByPropertyName = $true)]
        [string[]]$Path,
        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [string]$Name,
        [Alias('Type')]
        [string]$ItemType,
        [Parameter(ValueFromPipeline = $true)]
        [Alias('Target')]
        [object]$Value,
        [switch]$Force
    )
    process {
        $all = @(@($Path) | Where-Object { $_ })
        if ($all.Count -gt 0 -and (Test-StandInRegistryPath $all[0])) {
            foreach ($p in $all) {
                $key = $p
                if ($Name) {
                    $key = $p.TrimEnd('\') + '\' + $Name
                }
                $null = Invoke-StandIn 'reg-create' @{ key = $key }
                Get-StandInRegistryKey $key
            }
            return
        }
        Microsoft.PowerShell.Management\New-Item @PSBoundParameters | Add-StandInWindowsNames
    }
}

function New-ItemProperty {
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0)]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)]
        [Alias('PSPath', 'LP')]
        [string[]]$LiteralPath,
        [Parameter(Mandatory = $true, Position = 1)]
        [Alias('PSProperty')]
        [string]$Name,
        [Alias('Type')]
        [string]$PropertyType = 'String',
        [Parameter(Position = 2)]
        [object]$Value,
        [switch]$Force
    )
    foreach ($p in @(@($Path) + @($LiteralPath) | Where-Object { $_ })) {
        if (-not (Test-StandInRegistryPath $p)) {
            Microsoft.PowerShell.Management\New-ItemProperty @PSBoundParameters
            return
        }
        $data = $Value
        if ($Value -is [byte[]]) {
            $data = @($Value | ForEach-Object { [int]$_ })
        } elseif ($PropertyType -match '^(?i)(DWord|QWord)$') {
            $data = [int64]$Value
            if ($PropertyType -ieq 'DWord' -and $data -lt 0) {
                $data += 4294967296
            }
        } elseif ($PropertyType -ieq 'MultiString') {
            $data = [string[]]@($Value)
        } else {
            $data = [string]$Value
        }
        $null = Invoke-StandIn 'reg-set' @{ key = $p; name = $Name; type = $PropertyType; value = $data }
    }
}

function Remove-ItemProperty {
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0)]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)]
        [Alias('PSPath', 'LP')]
        [string[]]$LiteralPath,
        [Parameter(Mandatory = $true, Position = 1)]
        [Alias('PSProperty')]
        [string[]]$Name,
        [switch]$Force
    )
    foreach ($p in @(@($Path) + @($LiteralPath) | Where-Object { $_ })) {
        if (-not (Test-StandInRegistryPath $p)) {
            Microsoft.PowerShell.Management\Remove-ItemProperty @PSBoundParameters
            return
        }
        foreach ($n in $Name) {
            # -Name takes wildcards, as on Windows: '*' removes every value of the key.
            if ([System.Management.Automation.WildcardPattern]::ContainsWildcardCharacters($n)) {
                $pattern = New-Object System.Management.Automation.WildcardPattern ($n, [System.Management.Automation.WildcardOptions]::IgnoreCase)
                foreach ($v in @(Invoke-StandIn 'reg-values' @{ key = $p; raw = $true })) {
                    if ($pattern.IsMatch([string]$v.name)) {
                        $null = Invoke-StandIn 'reg-delete-value' @{ key = $p; name = [string]$v.name }
                    }
                }
                continue
            }
            if (-not (Invoke-StandIn 'reg-delete-value' @{ key = $p; name = $n })) {
                $e = New-Object System.Management.Automation.PSArgumentException ('Property ' + $n + ' does not exist at path ' + $p + '.')
                $PSCmdlet.WriteError((New-Object System.Management.Automation.ErrorRecord $e, 'System.Management.Automation.PSArgumentException,Microsoft.PowerShell.Commands.RemoveItemPropertyCommand', 'InvalidArgument', $n))
            }
        }
    }
}

function Remove-Item {
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0, ValueFromPipeline = $true)]
        [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)]
        [Alias('PSPath', 'LP')]
        [string[]]$LiteralPath,
        [switch]$Recurse,
        [switch]$Force
    )
    process {
        $all = @(@($Path) + @($LiteralPath) | Where-Object { $_ })
        if ($all.Count -gt 0 -and (Test-StandInRegistryPath $all[0])) {
            foreach ($p in $all) {
                $null = Invoke-StandIn 'reg-delete-key' @{ key = $p }
            }
            return
        }
        Microsoft.PowerShell.Management\Remove-Item @PSBoundParameters
    }
}

# Windows programs the scripts run: their exit code and output come from the stand-in.
function Invoke-StandInProgram {
    param([string]$Name, [object[]]$Arguments)
    $a = Invoke-StandIn 'program' @{ name = $Name; args = @($Arguments | ForEach-Object { [string]$_ }) }
    $global:LASTEXITCODE = [int64]$a.exit
    foreach ($text in @([string]$a.out, [string]$a.err)) {
        if ($text.Length -gt 0) {
            $text.TrimEnd("`r", "`n") -split "`r?`n"
        }
    }
}
function powercfg { Invoke-StandInProgram 'powercfg' $args }
function powercfg.exe { Invoke-StandInProgram 'powercfg' $args }
function reg { Invoke-StandInProgram 'reg' $args }
function reg.exe { Invoke-StandInProgram 'reg' $args }
function dism { Invoke-StandInProgram 'dism' $args }
function dism.exe { Invoke-StandInProgram 'dism' $args }

function Start-Process {
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true, Position = 0)]
        [Alias('PSPath', 'Path')]
        [string]$FilePath,
        [Parameter(Position = 1)]
        [Alias('Args')]
        [string[]]$ArgumentList,
        [switch]$Wait,
        [switch]$PassThru,
        [switch]$NoNewWindow,
        [string]$WindowStyle,
        [string]$WorkingDirectory,
        [string]$Verb
    )
    if ((Split-Path -Path $FilePath -Leaf) -ieq 'cleanmgr.exe') {
        $null = Invoke-StandIn 'cleanmgr' @{ args = @($ArgumentList) }
        return
    }
    throw ('This command cannot be run due to the error: The system cannot find the file specified. (' + $FilePath + ')')
}

# System Restore.
function Get-ComputerRestorePoint {
    [CmdletBinding()]
    param()
    $seq = 0
    foreach ($p in @(Invoke-StandIn 'restore-points')) {
        $seq++
        [pscustomobject]@{
            Description = [string]$p.Description
            SequenceNumber = $seq
            CreationTime = [DateTimeOffset]::FromUnixTimeMilliseconds([int64]$p.CreatedMs).LocalDateTime.ToString('yyyyMMddHHmmss.ffffff') + '-000'
        }
    }
}

function Checkpoint-Computer {
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true, Position = 0)]
        [string]$Description,
        [Parameter(Position = 1)]
        [string]$RestorePointType = 'APPLICATION_INSTALL'
    )
    $null = Invoke-StandIn 'restore-point-create' @{ description = $Description }
}

function Get-WinEvent {
    [CmdletBinding()]
    param(
        [Parameter(Position = 0)]
        [string[]]$LogName,
        [string]$FilterXPath,
        [int64]$MaxEvents = -1
    )
    $r = $null
    if ($LogName -contains 'Microsoft-Windows-Diagnostics-Performance/Operational') {
        $r = Invoke-StandIn 'boot-record' @{ elevated = [VyreStandIn.Exchange]::Elevated }
    }
    if ($null -eq $r) {
        throw 'No events were found that match the specified selection criteria.'
    }
    $event = [pscustomobject]@{
        Id = 100
        TimeCreated = [DateTimeOffset]::FromUnixTimeMilliseconds([int64]$r.recordedMs).LocalDateTime
        StandInBootMs = [int64]$r.bootMs
    }
    $event | Add-Member -MemberType ScriptMethod -Name ToXml -Value {
        return '<Event xmlns="http://schemas.microsoft.com/win/2004/08/events/event"><System><EventID>100</EventID></System><EventData><Data Name="BootTime">' + $this.StandInBootMs + '</Data></EventData></Event>'
    }
    $event
}

function Get-Process {
    [CmdletBinding()]
    param([Parameter(Position = 0)][Alias('ProcessName')][string[]]$Name)
    $all = @(Invoke-StandIn 'processes')
    if (-not $Name) {
        foreach ($p in $all) {
            [pscustomobject]@{ Name = [string]$p.Name; ProcessName = [string]$p.Name; Id = [int]$p.Id }
        }
        return
    }
    foreach ($n in $Name) {
        $found = @($all | Where-Object { $_.Name -like $n })
        if ($found.Count -eq 0) {
            $e = New-Object System.Management.Automation.ItemNotFoundException ('Cannot find a process with the name "' + $n + '". Verify the process name and call the cmdlet again.')
            $PSCmdlet.WriteError((New-Object System.Management.Automation.ErrorRecord $e, 'NoProcessFoundForGivenName,Microsoft.PowerShell.Commands.GetProcessCommand', 'ObjectNotFound', $n))
        }
        foreach ($p in $found) {
            [pscustomobject]@{ Name = [string]$p.Name; ProcessName = [string]$p.Name; Id = [int]$p.Id }
        }
    }
}

function Clear-RecycleBin {
    [CmdletBinding()]
    param([Parameter(Position = 0)][string[]]$DriveLetter, [switch]$Force)
    $null = Invoke-StandIn 'recycle-bin-empty'
}

# Programs are found as Windows finds them: a path as it is, a bare name in the system folders.
# This machine's own programs are never a Windows program.
function Get-Command {
    [CmdletBinding()]
    param(
        [Parameter(Position = 0, ValueFromPipeline = $true)]
        [string[]]$Name,
        [System.Management.Automation.CommandTypes]$CommandType = 'All',
        [string[]]$Module
    )
    process {
        if ($CommandType -ne [System.Management.Automation.CommandTypes]::Application) {
            Microsoft.PowerShell.Core\Get-Command @PSBoundParameters
            return
        }
        foreach ($n in @($Name)) {
            $candidates = @()
            if ($n -match '[\\/:]') {
                $candidates = @($n)
            } else {
                foreach ($dir in @('C:\Windows\System32', 'C:\Windows', 'C:\Windows\System32\Wbem')) {
                    $candidates += (Join-Path $dir $n)
                    if ($n -notmatch '\.') {
                        $candidates += (Join-Path $dir ($n + '.exe'))
                    }
                }
            }
            foreach ($c in $candidates) {
                if (Microsoft.PowerShell.Management\Test-Path -LiteralPath $c -PathType Leaf) {
                    [pscustomobject]@{ Name = (Split-Path -Path $c -Leaf); CommandType = 'Application'; Path = $c; Source = $c; Definition = $c }
                    break
                }
            }
        }
    }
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
            if ($joined -match '^[A-Za-z]:') {
                $joined.Replace('/', '\')
            } else {
                $joined
            }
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
        $all = @(@($Path) + @($LiteralPath) | Where-Object { $_ })
        if ($all.Count -gt 0 -and (Test-StandInRegistryPath $all[0])) {
            foreach ($p in $all) {
                [bool](Invoke-StandIn 'reg-key-exists' @{ key = $p }) -and $PathType -ne 'Leaf'
            }
            return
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
