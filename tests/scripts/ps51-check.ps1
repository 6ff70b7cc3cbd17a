# Finds what Windows PowerShell 5.1 cannot run in a script that PowerShell 7 takes: its newer
# operators and syntax, the parameters and commands it lacks, and the variables that exist only
# in 7 (on 5.1 they read as $null, so a test of them silently goes the other way).
# Writes one JSON array of { file, line, what } for all the files given as arguments.
param([Parameter(Mandatory = $true, ValueFromRemainingArguments = $true)][string[]]$Path)

$ErrorActionPreference = 'Stop'

# command (with its aliases) -> parameters that 5.1 lacks
$NewParameters = @{
    'ForEach-Object'   = @('Parallel', 'ThrottleLimit', 'TimeoutSeconds', 'AsJob', 'UseNewRunspace')
    'ConvertFrom-Json' = @('AsHashtable', 'Depth', 'NoEnumerate', 'DateKind')
    'ConvertTo-Json'   = @('AsArray', 'EscapeHandling')
    'Get-Content'      = @('AsByteStream')
    'Set-Content'      = @('AsByteStream')
    'Add-Content'      = @('AsByteStream')
    'Join-Path'        = @('AdditionalChildPath')
    'Split-Path'       = @('LeafBase', 'Extension')
    'Sort-Object'      = @('Top', 'Bottom', 'Stable')
    'Get-Date'         = @('AsUTC', 'UnixTimeSeconds')
    'Select-String'    = @('Raw', 'NoEmphasis')
    'Get-ChildItem'    = @('FollowSymlink')
    'Start-Process'    = @('Environment')
    'Invoke-WebRequest' = @('SkipCertificateCheck', 'Authentication', 'SslProtocol', 'Resume')
    'Invoke-RestMethod' = @('SkipCertificateCheck', 'Authentication', 'SslProtocol', 'ResponseHeadersVariable', 'StatusCodeVariable')
}
# parameters 5.1 has whose whole name starts a newer one's: given whole, they are the older one
$OldParameters = @{
    'Split-Path' = @('Leaf')
}
$Aliases = @{ '%' = 'ForEach-Object'; 'foreach' = 'ForEach-Object'; 'sort' = 'Sort-Object'; 'gc' = 'Get-Content'; 'gci' = 'Get-ChildItem'; 'ls' = 'Get-ChildItem'; 'dir' = 'Get-ChildItem'; 'sls' = 'Select-String'; 'iwr' = 'Invoke-WebRequest'; 'irm' = 'Invoke-RestMethod'; 'saps' = 'Start-Process'; 'start' = 'Start-Process' }
# Encodings 5.1's -Encoding does not know.
$NewEncodings = @('utf8BOM', 'utf8NoBOM', 'ansi', 'latin1')
$NewCommands = @('Join-String', 'Test-Json', 'Get-Error', 'ConvertFrom-Markdown', 'Show-Markdown', 'Get-Uptime', 'Remove-Alias', 'Remove-Service', 'ConvertTo-CliXml', 'ConvertFrom-CliXml', 'Get-PSSubsystem')
$NewVariables = @('IsWindows', 'IsLinux', 'IsMacOS', 'IsCoreCLR', 'PSStyle')

$found = New-Object System.Collections.Generic.List[object]

function Add-Problem($File, $Ast, [string]$What) {
    $found.Add([pscustomobject]@{ file = $File; line = $Ast.Extent.StartLineNumber; what = $What })
}

foreach ($file in $Path) {
    $tokens = $null
    $errors = $null
    $ast = [System.Management.Automation.Language.Parser]::ParseFile($file, [ref]$tokens, [ref]$errors)
    foreach ($e in $errors) {
        $found.Add([pscustomobject]@{ file = $file; line = $e.Extent.StartLineNumber; what = 'parse error: ' + $e.Message })
    }
    foreach ($t in $tokens) {
        if ($t.Kind -eq 'StringExpandable' -and $t.Text -match '`u\{') {
            $found.Add([pscustomobject]@{ file = $file; line = $t.Extent.StartLineNumber; what = 'the `u{} escape' })
        }
    }
    if ($null -ne $ast.CleanBlock) {
        Add-Problem $file $ast.CleanBlock 'a clean block'
    }
    $all = $ast.FindAll({ $true }, $true)
    foreach ($n in $all) {
        $type = $n.GetType().Name
        if ($type -eq 'TernaryExpressionAst') {
            Add-Problem $file $n 'the ternary operator'
        } elseif ($type -eq 'PipelineChainAst') {
            Add-Problem $file $n ('the pipeline chain operator ' + $n.Operator)
        } elseif ($type -eq 'BinaryExpressionAst' -and $n.Operator -eq 'QuestionQuestion') {
            Add-Problem $file $n 'the ?? operator'
        } elseif ($type -eq 'BinaryExpressionAst' -and @('Ireplace', 'Creplace') -contains [string]$n.Operator -and
            $n.Right -is [System.Management.Automation.Language.ArrayLiteralAst] -and
            @($n.Right.Elements | Where-Object { $_ -is [System.Management.Automation.Language.ScriptBlockExpressionAst] }).Count -gt 0) {
            Add-Problem $file $n 'a script block as the -replace substitute'
        } elseif ($type -eq 'AssignmentStatementAst' -and $n.Operator -eq 'QuestionQuestionEquals') {
            Add-Problem $file $n 'the ??= operator'
        } elseif (($type -eq 'MemberExpressionAst' -or $type -eq 'InvokeMemberExpressionAst' -or $type -eq 'IndexExpressionAst') -and $n.NullConditional) {
            Add-Problem $file $n 'a null-conditional member or index (?. ?[])'
        } elseif ($type -eq 'PipelineAst' -and $n.Background) {
            Add-Problem $file $n 'the background operator &'
        } elseif ($type -eq 'VariableExpressionAst' -and $NewVariables -contains $n.VariablePath.UserPath) {
            Add-Problem $file $n ('the variable $' + $n.VariablePath.UserPath)
        } elseif ($type -eq 'CommandAst') {
            $name = $n.GetCommandName()
            if (-not $name) {
                continue
            }
            if ($Aliases.ContainsKey($name)) {
                $name = $Aliases[$name]
            }
            if ($NewCommands -contains $name) {
                Add-Problem $file $n ('the command ' + $name)
                continue
            }
            $params = @($n.CommandElements | Where-Object { $_ -is [System.Management.Automation.Language.CommandParameterAst] })
            foreach ($p in $params) {
                $given = $p.ParameterName
                $newOnes = @()
                $key = @($NewParameters.Keys | Where-Object { $_ -eq $name })
                if ($key.Count) {
                    $newOnes = $NewParameters[$key[0]]
                }
                # PowerShell takes any unambiguous start of a parameter's name; two letters
                # already tell these apart from the older parameters they share a letter with.
                $oldKey = @($OldParameters.Keys | Where-Object { $_ -eq $name })
                if ($oldKey.Count -and ($OldParameters[$oldKey[0]] -contains $given)) {
                    $newOnes = @()
                }
                foreach ($new in $newOnes) {
                    if ($given.Length -ge 2 -and $new.StartsWith($given, 'OrdinalIgnoreCase')) {
                        Add-Problem $file $p ($name + ' -' + $new)
                    }
                }
                if ($given -eq 'Encoding') {
                    $i = [array]::IndexOf($n.CommandElements, $p)
                    $value = $p.Argument
                    if ($null -eq $value -and $i + 1 -lt $n.CommandElements.Count) {
                        $value = $n.CommandElements[$i + 1]
                    }
                    if ($value -is [System.Management.Automation.Language.StringConstantExpressionAst] -and $NewEncodings -contains $value.Value) {
                        Add-Problem $file $p ('-Encoding ' + $value.Value)
                    }
                }
            }
            if ($name -eq 'Join-Path') {
                $positional = @($n.CommandElements | Select-Object -Skip 1 | Where-Object { $_ -isnot [System.Management.Automation.Language.CommandParameterAst] })
                if ($params.Count -eq 0 -and $positional.Count -gt 2) {
                    Add-Problem $file $n 'Join-Path with more than one child path'
                }
            }
        }
    }
}

ConvertTo-Json -InputObject @($found.ToArray()) -Depth 3 -Compress
