; Included by package.nsh: makes sure the WebView2 runtime that the program needs is there.

!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; Microsoft's published link to the WebView2 Evergreen bootstrapper.
!define WEBVIEW2_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Var BootstrapperLiteral

; Pops a text and pushes it ready to stand inside a PowerShell single-quoted literal: every
; character PowerShell takes for a single quote (the ASCII one and U+2018 to U+201B) is doubled,
; so a folder such as C:\Users\O'Brien\... stays one literal.
Function PowerShellQuoted
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R1 ""
  StrCpy $R2 0
  ${Do}
    StrCpy $R3 $R0 1 $R2
    ${If} $R3 == ""
      ${ExitDo}
    ${EndIf}
    StrCpy $R1 "$R1$R3"
    ${If} $R3 S== "'"
      StrCpy $R1 "$R1$R3"
    ${Else}
      ${ForEach} $R4 8216 8219 + 1
        IntFmt $R5 "%c" $R4
        ${If} $R3 S== $R5
          StrCpy $R1 "$R1$R3"
        ${EndIf}
      ${Next}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R0 $R1
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The downloaded bootstrapper runs only when Windows vouches for it: a valid Authenticode
; signature from Microsoft. $0 is "ok" when it does.
Function VerifyBootstrapper
  nsExec::ExecToStack `powershell -NoProfile -NonInteractive -Command "$$s = Get-AuthenticodeSignature -LiteralPath '$BootstrapperLiteral'; if ($$s.Status -eq 'Valid' -and $$s.SignerCertificate.Subject -match 'O=Microsoft Corporation') { 'ok' } else { 'bad' }"`
  Pop $1
  Pop $0
  StrCpy $0 $0 2
FunctionEnd

Function InstallWebView2
  ReadRegStr $4 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $4 == ""
    ReadRegStr $4 HKLM "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $4 == ""
    ReadRegStr $4 HKCU "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $4 != ""
  ${OrIf} $UpdateMode = 1
    Return
  ${EndIf}
  Delete "$TEMP\MicrosoftEdgeWebview2Setup.exe"
  Push "$TEMP\MicrosoftEdgeWebview2Setup.exe"
  Call PowerShellQuoted
  Pop $BootstrapperLiteral
  DetailPrint "Downloading WebView2 bootstrapper..."
  nsExec::ExecToStack `powershell -NoProfile -NonInteractive -Command "try { Invoke-WebRequest -UseBasicParsing -Uri '${WEBVIEW2_URL}' -OutFile '$BootstrapperLiteral'; 'OK' } catch { $$_.Exception.Message }"`
  Pop $1
  Pop $0
  ${If} $0 != "OK$\r$\n"
    DetailPrint "Error: Downloading WebView2 Failed - $0"
    Abort "Failed to install WebView2! The app can't run without it. Try restarting the installer."
  ${EndIf}
  DetailPrint "WebView2 bootstrapper downloaded successfully"
  Call VerifyBootstrapper
  ${If} $0 != "ok"
    Delete "$TEMP\MicrosoftEdgeWebview2Setup.exe"
    DetailPrint "Error: The WebView2 bootstrapper is not signed by Microsoft"
    Abort "The downloaded WebView2 installer failed its signature check, so it was not run. Try restarting the installer."
  ${EndIf}
  DetailPrint "Installing WebView2..."
  ExecWait '"$TEMP\MicrosoftEdgeWebview2Setup.exe" /silent /install' $1
  ${If} $1 != 0
    DetailPrint "Error: Installing WebView2 failed with exit code $1"
    Abort "Failed to install WebView2! The app can't run without it. Try restarting the installer."
  ${EndIf}
  DetailPrint "WebView2 installed successfully"
FunctionEnd
