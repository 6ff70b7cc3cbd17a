; The shell's per-user installer: installs Vyreshell, its watchdog, the browser's installer and the
; scripts the shell runs for the current user without administrator rights.
;   makensis -DSTAGE=<folder with the files> -DOUTFILE=<installer> vyreshell.nsi
!ifndef OUTFILE
  !define OUTFILE "Vyreshell_0.3.20_setup.exe"
!endif
!define PRODUCTNAME "Vyreshell"
!define VERSION "0.3.20"
!define MAINBINARYNAME "vyreshell.exe"
!define APPID "dev.vyre.shell"
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The installed content besides the uninstaller, in KiB, fixed when the package is built.
!define CONTENT_KIB 21646

!macro PackageFiles
  File "/oname=${MAINBINARYNAME}" "${STAGE}\vyreshell.exe"
  File "/oname=vyrewatchdog.exe" "${STAGE}\vyrewatchdog.exe"
  CreateDirectory "$INSTDIR\scripts"
  CreateDirectory "$INSTDIR\apps"
  File "/oname=apps\Vyrebrowser-setup.exe" "${STAGE}\apps\Vyrebrowser-setup.exe"
  File "/oname=apps\Vyrebrowser.version" "${STAGE}\apps\Vyrebrowser.version"
  File "/oname=apps\README.md" "${STAGE}\apps\README.md"
  File "/oname=scripts\eq-apo.ps1" "${STAGE}\scripts\eq-apo.ps1"
  File "/oname=scripts\phase1-scan.ps1" "${STAGE}\scripts\phase1-scan.ps1"
  File "/oname=scripts\phase2-optimise.ps1" "${STAGE}\scripts\phase2-optimise.ps1"
!macroend

; The shell puts back everything it changed on the desktop before its files go, and its start-up
; entry goes whether or not this is an update.
!macro PackageUninstallFirst
  ExecWait '"$INSTDIR\${MAINBINARYNAME}" --restore-shell'
  DeleteRegValue HKCU "${RUNKEY}" "${PRODUCTNAME}"
!macroend

!macro PackageRemoveFiles
  Delete "$INSTDIR\${MAINBINARYNAME}"
  Delete "$INSTDIR\vyrewatchdog.exe"
  Delete "$INSTDIR\apps\Vyrebrowser-setup.exe"
  Delete "$INSTDIR\apps\Vyrebrowser.version"
  Delete "$INSTDIR\apps\README.md"
  Delete "$INSTDIR\scripts\eq-apo.ps1"
  Delete "$INSTDIR\scripts\phase1-scan.ps1"
  Delete "$INSTDIR\scripts\phase2-optimise.ps1"
  RMDir /REBOOTOK "$INSTDIR\apps"
  RMDir /REBOOTOK "$INSTDIR\scripts"
!macroend

!macro PackageUninstallLast
  ${If} $UpdateMode = 0
    DeleteRegValue HKCU "${RUNKEY}" "${PRODUCTNAME}"
  ${EndIf}
!macroend

!include "${__FILEDIR__}\package.nsh"
