; The per-user installer that the shell's and the browser's packages share: installs the program
; for the current user without administrator rights, with its uninstall entry, links and an
; uninstaller that removes only what it installed.
; The including script defines PRODUCTNAME, VERSION, MAINBINARYNAME, APPID, CONTENT_KIB and
; OUTFILE and the macros PackageFiles and PackageRemoveFiles; it may define PackageRegister (run
; after the links), PackageUninstallFirst (before the running-program check), PackageUnregister
; (after it, before any file goes) and PackageUninstallLast (after the uninstall entry has gone).
Unicode true
; Per monitor (the second version, whose dialogs Windows rescales when a monitor's scale
; changes), else system-wide where Windows predates it.
ManifestDPIAware true
ManifestDPIAwareness "PerMonitorV2,System"
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"
!include "nsDialogs.nsh"
!include "WinMessages.nsh"
!include "Win\COM.nsh"
!include "Win\Propkey.nsh"

!ifndef STAGE
  !error "STAGE must name the folder that holds the files to install"
!endif

!define PUBLISHER "Vyreshell"
!define MANUKEY "Software\Vyreshell"
; The install folder an earlier install chose, kept under the publisher's key.
!define APPKEY "${MANUKEY}\${PRODUCTNAME}"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCTNAME}"

Name "${PRODUCTNAME}"
OutFile "${OUTFILE}"
; No InstallDir: $INSTDIR is empty in .onInit unless "/D=" gave one, which then wins over the
; default and the earlier install's folder.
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
Var OldInstallDir
Var MsiFound
Var MsiUninstallString
Var InstalledVersion
Var ReinstallKind
Var ReinstallFirstChoice
Var DeleteAppDataBox
Var DeleteAppData

; The uninstaller speaks the language the wizard installed in and asks only when none was kept.
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${APPKEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"
!define MUI_LANGDLL_ALWAYSSHOW

!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "&Run ${PRODUCTNAME}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunMainBinary
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Create desktop shortcut"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateDesktopShortcut
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipIfPassive
!insertmacro MUI_PAGE_WELCOME
Page custom PageReinstall PageLeaveReinstall
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipIfPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipIfPassive
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_CUSTOMFUNCTION_PRE un.SkipIfPassive
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.ConfirmLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

Function SkipIfPassive
  ${If} $PassiveMode = 1
    Abort
  ${EndIf}
FunctionEnd

Function un.SkipIfPassive
  ${If} $PassiveMode = 1
    Abort
  ${EndIf}
FunctionEnd

; Compares the recorded version in $InstalledVersion with the carried one. $ReinstallKind becomes
; 0 (the same), 1 (older, or unknown when nothing was recorded) or 2 (newer). Build metadata is
; ignored and a pre-release counts as older than the release with the same numbers.
Function CompareWithCarried
  StrCpy $ReinstallKind 1
  ${If} $InstalledVersion == ""
    Return
  ${EndIf}
  StrCpy $R5 $InstalledVersion
  ${WordFind} "$R5" "+" "E+1{" $R6
  ${IfNot} ${Errors}
    StrCpy $R5 $R6
  ${EndIf}
  StrCpy $R7 ""
  ${WordFind} "$R5" "-" "E+1{" $R6
  ${IfNot} ${Errors}
    StrCpy $R7 "pre-release"
    StrCpy $R5 $R6
  ${EndIf}
  ${VersionCompare} "$R5" "${VERSION}" $R6
  ${If} $R6 = 1
    StrCpy $ReinstallKind 2
  ${ElseIf} $R6 = 0
  ${AndIf} $R7 == ""
    StrCpy $ReinstallKind 0
  ${EndIf}
FunctionEnd

; An installation made by the earlier Windows Installer package lives under HKLM, in either view.
!macro ScanMsiUninstallKeys
  StrCpy $R4 0
  ${Do}
    EnumRegKey $R5 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall" $R4
    ${If} $R5 == ""
      ${ExitDo}
    ${EndIf}
    ReadRegStr $R6 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\$R5" "DisplayName"
    ReadRegStr $R3 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\$R5" "Publisher"
    ${If} $R6 == "${PRODUCTNAME}"
    ${AndIf} $R3 == "${PUBLISHER}"
      ReadRegStr $MsiUninstallString HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\$R5" "UninstallString"
      ReadRegStr $InstalledVersion HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\$R5" "DisplayVersion"
      StrCpy $MsiFound 1
      ${ExitDo}
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
!macroend
Function FindMsiInstall
  StrCpy $MsiFound 0
  StrCpy $MsiUninstallString ""
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro ScanMsiUninstallKeys
  ${EndIf}
  ${If} $MsiFound = 0
    SetRegView 32
    !insertmacro ScanMsiUninstallKeys
  ${EndIf}
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

; The "already installed" page. A passive run shows no page but still takes the page's default.
Function PageReinstall
  StrCpy $InstalledVersion ""
  Call FindMsiInstall
  ${If} $MsiFound = 0
    ReadRegStr $R0 HKCU "${UNINSTKEY}" ""
    ReadRegStr $R1 HKCU "${UNINSTKEY}" "UninstallString"
    ${If} $R0 == ""
    ${AndIf} $R1 == ""
      Abort
    ${EndIf}
    ReadRegStr $InstalledVersion HKCU "${UNINSTKEY}" "DisplayVersion"
  ${EndIf}
  Call CompareWithCarried
  ${If} $PassiveMode = 1
    StrCpy $ReinstallFirstChoice 1
    Call PageLeaveReinstall
    Abort
  ${EndIf}

  ${If} $ReinstallKind = 0
    !insertmacro MUI_HEADER_TEXT "Already Installed" "Choose the maintenance option to perform."
    StrCpy $R2 "${PRODUCTNAME} ${VERSION} is already installed. Select the operation you want to perform and click Next to continue."
    StrCpy $R3 "Add/Reinstall components"
    StrCpy $R4 "Uninstall ${PRODUCTNAME}"
  ${Else}
    !insertmacro MUI_HEADER_TEXT "Already Installed" "Choose how you want to install ${PRODUCTNAME}."
    ${If} $ReinstallKind = 2
      StrCpy $R2 "A newer version of ${PRODUCTNAME} is already installed! It is not recommended that you install an older version. If you really want to install this older version, it's better to uninstall the current version first. Select the operation you want to perform and click Next to continue."
    ${ElseIf} $InstalledVersion == ""
      StrCpy $R2 "An unknown version of ${PRODUCTNAME} is installed on your system. It's recommended that you uninstall the current version before installing. Select the operation you want to perform and click Next to continue."
    ${Else}
      StrCpy $R2 "An older version of ${PRODUCTNAME} is installed on your system. It's recommended that you uninstall the current version before installing. Select the operation you want to perform and click Next to continue."
    ${EndIf}
    StrCpy $R3 "Uninstall before installing"
    StrCpy $R4 "Do not uninstall"
  ${EndIf}
  nsDialogs::Create 1018
  Pop $R0
  ${If} $R0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 32u "$R2"
  Pop $R0
  ${NSD_CreateRadioButton} 30u 50u -30u 12u "$R3"
  Pop $ReinstallFirstChoice
  ${NSD_CreateRadioButton} 30u 70u -30u 12u "$R4"
  Pop $R0
  ${NSD_Check} $ReinstallFirstChoice
  nsDialogs::Show
FunctionEnd

; Uninstalls the earlier version first when the choice asks for it, and stays on the page when
; that uninstall was cancelled or failed.
Function PageLeaveReinstall
  ${If} $PassiveMode = 1
    StrCpy $R1 ${BST_CHECKED}
  ${Else}
    ${NSD_GetState} $ReinstallFirstChoice $R1
  ${EndIf}
  ${If} $ReinstallKind = 0
    ${If} $R1 = ${BST_CHECKED}
      Return
    ${EndIf}
  ${ElseIf} $R1 <> ${BST_CHECKED}
    Return
  ${EndIf}

  StrCpy $0 2
  StrCpy $R2 ""
  ${If} $MsiFound = 1
    ; Only administrators can write under HKLM, so the package's own command is trusted as it is.
    ${If} $MsiUninstallString != ""
      HideWindow
      ClearErrors
      ExecWait '$MsiUninstallString' $0
      ${IfThen} ${Errors} ${|} StrCpy $0 2 ${|}
      BringToFront
    ${EndIf}
  ${Else}
    ; The recorded command is outside input: only our own uninstaller is run, by its path in
    ; quotes with our own switches, never the recorded text as a command line.
    ReadRegStr $R2 HKCU "${UNINSTKEY}" "UninstallString"
    StrCpy $R3 $R2 1
    ${If} $R3 == '"'
      StrCpy $R2 $R2 -1 1
    ${EndIf}
    StrCpy $R3 $R2 "" -14
    ${WordFind} "$R2" '"' "E+1{" $R4
    ${If} ${Errors}
    ${AndIf} $R3 == "\uninstall.exe"
    ${AndIf} ${FileExists} "$R2"
      ReadRegStr $OldInstallDir HKCU "${APPKEY}" ""
      ${If} $OldInstallDir == ""
        ${GetParent} "$R2" $OldInstallDir
      ${EndIf}
      StrCpy $R3 '"$R2"'
      ${If} $UpdateMode = 1
        StrCpy $R3 "$R3 /UPDATE"
      ${EndIf}
      ${If} $PassiveMode = 1
        StrCpy $R3 "$R3 /P"
      ${EndIf}
      StrCpy $R3 "$R3 _?=$OldInstallDir"
      HideWindow
      ClearErrors
      ExecWait '$R3' $0
      ${IfThen} ${Errors} ${|} StrCpy $0 2 ${|}
      BringToFront
    ${Else}
      StrCpy $R2 ""
    ${EndIf}
  ${EndIf}

  ${If} $0 = 0
  ${AndIfNot} ${FileExists} "$INSTDIR\${MAINBINARYNAME}"
    ${If} $R2 != ""
      ; Run in place, the earlier uninstaller could not remove itself.
      Delete "$R2"
      RMDir "$OldInstallDir"
    ${EndIf}
    Return
  ${EndIf}
  ${If} $MsiFound = 1
  ${AndIf} $0 = 1602
    Abort
  ${EndIf}
  ${If} $MsiFound = 0
  ${AndIf} $0 = 1
    Abort
  ${EndIf}
  ${If} $PassiveMode = 0
    MessageBox MB_ICONEXCLAMATION "Unable to uninstall!"
  ${EndIf}
  Abort
FunctionEnd


; Pops a file name recorded by an earlier install and pushes 1 when Delete may take it inside the
; install folder, else 0. That folder is also the program's data folder, so the name may hold no
; folder part, no ".." and neither of the wildcards "*" and "?", which Delete would expand.
Function IsBareFileName
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R1 1
  StrCpy $R2 0
  ${Do}
    StrCpy $R3 $R0 1 $R2
    ${If} $R3 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $R3 == "\"
    ${OrIf} $R3 == "/"
    ${OrIf} $R3 == "*"
    ${OrIf} $R3 == "?"
      StrCpy $R1 0
      ${ExitDo}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  ClearErrors
  ${WordFind} "$R0" ".." "E+1{" $R3
  ${IfNot} ${Errors}
    StrCpy $R1 0
  ${EndIf}
  StrCpy $R0 $R1
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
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
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR "$LOCALAPPDATA\${PRODUCTNAME}"
    ReadRegStr $R2 HKCU "${APPKEY}" ""
    ${If} $R2 != ""
      StrCpy $INSTDIR $R2
    ${EndIf}
  ${EndIf}
FunctionEnd


!include "${__FILEDIR__}\webview2.nsh"

!include "${__FILEDIR__}\restart-manager.nsh"

!include "${__FILEDIR__}\links.nsh"


Section Install
  Call InstallWebView2
  CreateDirectory "$INSTDIR"
  SetOutPath "$INSTDIR"
  !insertmacro CheckIfAppIsRunning
  !insertmacro PackageFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${APPKEY}" "" "$INSTDIR"
  ReadRegStr $OldMainBinaryName HKCU "${UNINSTKEY}" "MainBinaryName"
  ; Only a bare file name is deleted: the recorded value is outside input.
  ${If} $OldMainBinaryName != ""
  ${AndIf} $OldMainBinaryName != "${MAINBINARYNAME}"
    Push $OldMainBinaryName
    Call IsBareFileName
    Pop $R9
    ${If} $R9 = 1
      Delete "$INSTDIR\$OldMainBinaryName"
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${UNINSTKEY}" "MainBinaryName" "${MAINBINARYNAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${PRODUCTNAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$\"$INSTDIR\${MAINBINARYNAME}$\""
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$\"$INSTDIR$\""
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0K /G=0" $0 $1 $2
  IntOp $0 $0 + ${CONTENT_KIB}
  WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" "$0"

  Push "$SMPROGRAMS\${PRODUCTNAME}\${PRODUCTNAME}.lnk"
  Push "$SMPROGRAMS\${PRODUCTNAME}.lnk"
  Call PlaceLink
  ${If} ${Silent}
  ${OrIf} $PassiveMode = 1
    Call CreateDesktopShortcut
  ${EndIf}
  !ifmacrodef PackageRegister
    !insertmacro PackageRegister
  !endif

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
        StrCpy $R2 ""
      ${EndIf}
      Push $R2
      Call RunProgramAsUser
    ${EndIf}
  ${EndIf}
SectionEnd

; The program is started as the signed-in user, never with this installer's rights, which are
!include "${__FILEDIR__}\start-as-user.nsh"

; The wizard's language is kept once a wizard run has installed; silent runs never ask for one.
Function .onInstSuccess
  ${IfNot} ${Silent}
    WriteRegStr HKCU "${APPKEY}" "Installer Language" "$LANGUAGE"
  ${EndIf}
FunctionEnd

Function RunMainBinary
  Push ""
  Call RunProgramAsUser
FunctionEnd

Function CreateDesktopShortcut
  Push ""
  Push "$DESKTOP\${PRODUCTNAME}.lnk"
  Call PlaceLink
FunctionEnd

; The confirmation page offers to delete the application data; MUI's page has no such box, so
; it is added to the page's own dialog.
Function un.ConfirmShow
  FindWindow $1 "#32770" "" $HWNDPARENT
  System::Call '*(i 0, i 70, i 300, i 82)p .r2'
  System::Call 'user32::MapDialogRect(p r1, p r2)'
  System::Call '*$2(i .r3, i .r4, i .r5, i .r6)'
  System::Free $2
  IntOp $5 $5 - $3
  IntOp $6 $6 - $4
  System::Call 'user32::CreateWindowExW(i 0, w "Button", w "Delete the application data", i ${WS_CHILD}|${WS_VISIBLE}|${WS_TABSTOP}|${BS_AUTOCHECKBOX}, i r3, i r4, i r5, i r6, p r1, p 0, p 0, p 0)p .r7'
  StrCpy $DeleteAppDataBox $7
  SendMessage $HWNDPARENT ${WM_GETFONT} 0 0 $8
  SendMessage $DeleteAppDataBox ${WM_SETFONT} $8 1
FunctionEnd

Function un.ConfirmLeave
  SendMessage $DeleteAppDataBox ${BM_GETCHECK} 0 0 $DeleteAppData
FunctionEnd

Function un.onInit
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ${GetParameters} $R0
  StrCpy $PassiveMode 0
  StrCpy $UpdateMode 0
  StrCpy $DeleteAppData 0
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
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd


Section Uninstall
  !ifmacrodef PackageUninstallFirst
    !insertmacro PackageUninstallFirst
  !endif
  !insertmacro CheckIfAppIsRunning
  !ifmacrodef PackageUnregister
    !insertmacro PackageUnregister
  !endif
  !insertmacro PackageRemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $UpdateMode = 0
    Call un.ClearJumpLists
    Push "$SMPROGRAMS\${PRODUCTNAME}\${PRODUCTNAME}.lnk"
    Call un.RemoveOurLink
    Push "$SMPROGRAMS\${PRODUCTNAME}.lnk"
    Call un.RemoveOurLink
    Push "$DESKTOP\${PRODUCTNAME}.lnk"
    Call un.RemoveOurLink
    RMDir "$SMPROGRAMS\${PRODUCTNAME}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTKEY}"
  !ifmacrodef PackageUninstallLast
    !insertmacro PackageUninstallLast
  !endif
  ; Only the web view's folders, named after the application identity, go with the data: the
  ; program's own files beside it stay in the install folder.
  ${If} $DeleteAppData = ${BST_CHECKED}
  ${AndIf} $UpdateMode = 0
    DeleteRegValue HKCU "${APPKEY}" "Installer Language"
    DeleteRegKey HKCU "${APPKEY}"
    DeleteRegKey /ifempty /ifnovalues HKCU "${MANUKEY}"
    RMDir /r "$APPDATA\${APPID}"
    RMDir /r "$LOCALAPPDATA\${APPID}"
  ${EndIf}
  ${If} $PassiveMode = 1
  ${OrIf} $UpdateMode = 1
    SetAutoClose true
  ${EndIf}
SectionEnd
