# The tweak catalogue as phase2-optimise.ps1 itself builds it, as JSON: its functions are defined
# from the script's text and Get-Catalogue runs with the accent given, without the script's body.
param([string]$Accent = '#1793d1')

$ErrorActionPreference = 'Stop'
$file = Join-Path $PSScriptRoot '../../shell/optimiser/scripts/phase2-optimise.ps1'
$ast = [System.Management.Automation.Language.Parser]::ParseFile($file, [ref]$null, [ref]$null)
foreach ($d in $ast.FindAll({ param($n) $n -is [System.Management.Automation.Language.FunctionDefinitionAst] }, $false)) {
    . ([scriptblock]::Create($d.Extent.Text))
}
ConvertTo-Json -Depth 6 -Compress -InputObject ([ordered]@{
        catalogue = @(Get-Catalogue)
        abgr = Accent-Dword $Accent $true
        bgr = Accent-Dword $Accent $false
    })
