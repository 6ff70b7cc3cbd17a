; The shell's per-user installer: installs Vyreshell for the current user without administrator
; rights, with its uninstall entry, links and an uninstaller that removes only what it installed.
;   makensis -DSTAGE=<folder with the files> -DOUTFILE=<installer> vyreshell.nsi
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"

!ifndef STAGE
  !error "STAGE must name the folder that holds the files to install"
!endif
!ifndef OUTFILE
  !define OUTFILE "Vyreshell_0.3.20_setup.exe"
!endif

!define PRODUCTNAME "Vyreshell"
!define VERSION "0.3.20"
!define MAINBINARYNAME "vyreshell.exe"
!define APPID "dev.vyre.shell"
!define MANUKEY "Software\Vyreshell"
!define APPKEY "Software\Vyreshell\Vyreshell"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vyreshell"
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define CONTENT_KIB 21646
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; Microsoft's published link to the WebView2 Evergreen bootstrapper.
!define WEBVIEW2_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${PRODUCTNAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\${PRODUCTNAME}"
ShowInstDetails hide
ShowUninstDetails hide

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCTNAME}"
VIAddVersionKey "FileDescription" "${PRODUCTNAME}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Var PassiveMode
Var UpdateMode
Var NoShortcutMode
Var OldMainBinaryName

!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "&Run ${PRODUCTNAME}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunMainBinary
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Create desktop shortcut"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateDesktopShortcut
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipIfPassive
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipIfPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipIfPassive
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function SkipIfPassive
  ${If} $PassiveMode = 1
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ${GetParameters} $R0
  StrCpy $PassiveMode 0
  StrCpy $UpdateMode 0
  StrCpy $NoShortcutMode 0
  ClearErrors
  ${GetOptions} $R0 "/P" $R1
  ${IfNot} ${Errors}
    StrCpy $PassiveMode 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NS" $R1
  ${IfNot} ${Errors}
    StrCpy $NoShortcutMode 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/UPDATE" $R1
  ${IfNot} ${Errors}
    StrCpy $UpdateMode 1
  ${EndIf}
  ReadRegStr $R2 HKCU "${APPKEY}" ""
  ${If} $R2 != ""
    StrCpy $INSTDIR $R2
  ${EndIf}
FunctionEnd

; The downloaded bootstrapper runs only when Windows vouches for it: a valid Authenticode
; signature from Microsoft. $0 is "ok" when it does.
Function VerifyBootstrapper
  nsExec::ExecToStack `powershell -NoProfile -NonInteractive -Command "$$s = Get-AuthenticodeSignature -LiteralPath '$TEMP\MicrosoftEdgeWebview2Setup.exe'; if ($$s.Status -eq 'Valid' -and $$s.SignerCertificate.Subject -match 'O=Microsoft Corporation') { 'ok' } else { 'bad' }"`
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
  DetailPrint "Downloading WebView2 bootstrapper..."
  nsExec::ExecToStack `powershell -NoProfile -NonInteractive -Command "try { Invoke-WebRequest -UseBasicParsing -Uri '${WEBVIEW2_URL}' -OutFile '$TEMP\MicrosoftEdgeWebview2Setup.exe'; 'OK' } catch { $$_.Exception.Message }"`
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

; A running shell is ended before its files are replaced; $0 is 0 when nothing runs any more.
!macro CheckIfAppIsRunning UN
  ReadEnvStr $5 USERNAME
  nsExec::ExecToStack `tasklist /FI "IMAGENAME eq ${MAINBINARYNAME}" /FI "USERNAME eq $5" /NH /FO CSV`
  Pop $1
  Pop $2
  ${WordFind} "$2" "${MAINBINARYNAME}" "E+1{" $3
  ${IfNot} ${Errors}
    ${If} $PassiveMode = 0
    ${AndIfNot} ${Silent}
      MessageBox MB_OKCANCEL "${PRODUCTNAME} is running!$\nClick OK to kill it" IDOK +2
      Abort "${PRODUCTNAME} is running! Please close it first then try again."
    ${EndIf}
    nsExec::Exec `taskkill /IM ${MAINBINARYNAME} /F /FI "USERNAME eq $5"`
    Pop $1
    Sleep 500
    nsExec::ExecToStack `tasklist /FI "IMAGENAME eq ${MAINBINARYNAME}" /FI "USERNAME eq $5" /NH /FO CSV`
    Pop $1
    Pop $2
    ${WordFind} "$2" "${MAINBINARYNAME}" "E+1{" $3
    ${IfNot} ${Errors}
      ${If} ${Silent}
        System::Call 'kernel32::AttachConsole(i -1)i.r0'
        ${If} $0 <> 0
          System::Call 'kernel32::GetStdHandle(i -11)i.r0'
          System::Call 'kernel32::SetConsoleTextAttribute(i r0, i 0x0004)'
          FileWrite $0 "${PRODUCTNAME} is running! Please close it first then try again.$\n"
        ${EndIf}
        Abort
      ${Else}
        Abort "Failed to kill ${PRODUCTNAME}. Please close it first then try again"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend


Section Install
  Call InstallWebView2
  CreateDirectory "$INSTDIR"
  SetOutPath "$INSTDIR"
  !insertmacro CheckIfAppIsRunning ""
  File "/oname=${MAINBINARYNAME}" "${STAGE}\vyreshell.exe"
  CreateDirectory "$INSTDIR\scripts"
  CreateDirectory "$INSTDIR\apps"
  File "/oname=apps\Vyrebrowser-setup.exe" "${STAGE}\apps\Vyrebrowser-setup.exe"
  File "/oname=apps\Vyrebrowser.version" "${STAGE}\apps\Vyrebrowser.version"
  File "/oname=apps\README.md" "${STAGE}\apps\README.md"
  File "/oname=scripts\eq-apo.ps1" "${STAGE}\scripts\eq-apo.ps1"
  File "/oname=scripts\phase1-scan.ps1" "${STAGE}\scripts\phase1-scan.ps1"
  File "/oname=scripts\phase2-optimise.ps1" "${STAGE}\scripts\phase2-optimise.ps1"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${APPKEY}" "" "$INSTDIR"
  ReadRegStr $OldMainBinaryName HKCU "${UNINSTKEY}" "MainBinaryName"
  ; Only a bare file name is deleted: the recorded value is outside input.
  ${If} $OldMainBinaryName != ""
  ${AndIf} $OldMainBinaryName != "${MAINBINARYNAME}"
    ${WordFind} "$OldMainBinaryName" "\" "E+1{" $R9
    ${If} ${Errors}
      ${WordFind} "$OldMainBinaryName" "/" "E+1{" $R9
      ${If} ${Errors}
        ${WordFind} "$OldMainBinaryName" ".." "E+1{" $R9
        ${If} ${Errors}
          Delete "$INSTDIR\$OldMainBinaryName"
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${UNINSTKEY}" "MainBinaryName" "${MAINBINARYNAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${PRODUCTNAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$\"$INSTDIR\${MAINBINARYNAME}$\""
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "Vyreshell"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$\"$INSTDIR$\""
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0K /G=0" $0 $1 $2
  IntOp $0 $0 + ${CONTENT_KIB}
  WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" "$0"

  ${If} $UpdateMode = 0
  ${AndIf} $NoShortcutMode = 0
    ${IfNot} ${FileExists} "$SMPROGRAMS\${PRODUCTNAME}\${PRODUCTNAME}.lnk"
      CreateShortcut "$SMPROGRAMS\${PRODUCTNAME}.lnk" "$INSTDIR\${MAINBINARYNAME}"
    ${EndIf}
    ${If} ${Silent}
    ${OrIf} $PassiveMode = 1
      Call CreateDesktopShortcut
    ${EndIf}
  ${EndIf}

  ${If} $PassiveMode = 1
    SetAutoClose true
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/R" $R1
  ${IfNot} ${Errors}
    ${If} ${Silent}
    ${OrIf} $PassiveMode = 1
      ClearErrors
      ${GetOptions} $R0 "/ARGS" $R2
      ${If} ${Errors}
        Exec '"$WINDIR\explorer.exe" "$INSTDIR\${MAINBINARYNAME}"'
      ${Else}
        Exec '"$INSTDIR\${MAINBINARYNAME}" $R2'
      ${EndIf}
    ${EndIf}
  ${EndIf}
SectionEnd

; The wizard's language is kept once a wizard run has installed; silent runs never ask for one.
Function .onInstSuccess
  ${IfNot} ${Silent}
    WriteRegStr HKCU "${APPKEY}" "Installer Language" "$LANGUAGE"
  ${EndIf}
FunctionEnd

Function RunMainBinary
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${MAINBINARYNAME}"'
FunctionEnd

Function CreateDesktopShortcut
  ${If} $UpdateMode = 0
  ${AndIf} $NoShortcutMode = 0
    CreateShortcut "$DESKTOP\${PRODUCTNAME}.lnk" "$INSTDIR\${MAINBINARYNAME}"
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ${GetParameters} $R0
  StrCpy $PassiveMode 0
  StrCpy $UpdateMode 0
  ClearErrors
  ${GetOptions} $R0 "/P" $R1
  ${IfNot} ${Errors}
    StrCpy $PassiveMode 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/UPDATE" $R1
  ${IfNot} ${Errors}
    StrCpy $UpdateMode 1
  ${EndIf}
FunctionEnd

Section Uninstall
  ExecWait '"$INSTDIR\${MAINBINARYNAME}" --restore-shell'
  DeleteRegValue HKCU "${RUNKEY}" "${PRODUCTNAME}"
  !insertmacro CheckIfAppIsRunning "un."
  Delete "$INSTDIR\${MAINBINARYNAME}"
  Delete "$INSTDIR\apps\Vyrebrowser-setup.exe"
  Delete "$INSTDIR\apps\Vyrebrowser.version"
  Delete "$INSTDIR\apps\README.md"
  Delete "$INSTDIR\scripts\eq-apo.ps1"
  Delete "$INSTDIR\scripts\phase1-scan.ps1"
  Delete "$INSTDIR\scripts\phase2-optimise.ps1"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR\apps"
  RMDir /REBOOTOK "$INSTDIR\scripts"
  RMDir "$INSTDIR"
  ${If} $UpdateMode = 0
    Delete "$SMPROGRAMS\${PRODUCTNAME}\${PRODUCTNAME}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCTNAME}"
    Delete "$SMPROGRAMS\${PRODUCTNAME}.lnk"
    Delete "$DESKTOP\${PRODUCTNAME}.lnk"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTKEY}"
  ${If} $UpdateMode = 0
    DeleteRegValue HKCU "${RUNKEY}" "${PRODUCTNAME}"
  ${EndIf}
  ${If} $PassiveMode = 1
  ${OrIf} $UpdateMode = 1
    SetAutoClose true
  ${EndIf}
SectionEnd
