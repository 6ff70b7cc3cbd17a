; Included by package.nsh: ends a running copy of the program through the Restart Manager.

; A running program is ended before its files are replaced. The Restart Manager is asked about this
; user's own copy of the program by its path, so a program that merely shares its name, or another
; user's copy, is never touched. Debian's nsis has no plug-in for it: rstrtmgr.dll is called
; through the System plug-in. When no session can be started or the file cannot be registered,
; the check is skipped.
!define RM_ERROR_MORE_DATA 234
!define RM_FORCE_SHUTDOWN 1
!macro CheckIfAppIsRunning
  StrCpy $9 0 ; 0 nothing runs, 1 the user declined, 2 it could not be ended
  System::Call 'rstrtmgr::RmStartSession(*i 0 .r6, i 0, w .r7)i .r0'
  ${If} $0 = 0
    System::Call '*(&w${NSIS_MAX_STRLEN} "$INSTDIR\${MAINBINARYNAME}")p .r8'
    System::Call '*(p r8)p .r5'
    System::Call 'rstrtmgr::RmRegisterResources(i r6, i 1, p r5, i 0, p 0, i 0, p 0)i .r0'
    ${If} $0 = 0
      System::Call 'rstrtmgr::RmGetList(i r6, *i 0 .r1, *i 0 .r2, p 0, *i 0 .r3)i .r0'
      ${If} $0 = ${RM_ERROR_MORE_DATA}
        ${If} $PassiveMode = 0
        ${AndIfNot} ${Silent}
          MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${PRODUCTNAME} is running!$\nClick OK to kill it" IDOK +2
          StrCpy $9 1
        ${EndIf}
        ${If} $9 = 0
          System::Call 'rstrtmgr::RmShutdown(i r6, i ${RM_FORCE_SHUTDOWN}, p 0)i .r0'
          ${If} $0 <> 0
            StrCpy $9 2
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    ; The query is ended before any abort below leaves the section.
    System::Call 'rstrtmgr::RmEndSession(i r6)'
    System::Free $5
    System::Free $8
  ${EndIf}
  ${If} $9 = 1
    Abort "${PRODUCTNAME} is running! Please close it first then try again."
  ${ElseIf} $9 = 2
    ${If} ${Silent}
      ; A silent run has no window: the console that started it, if any, hears why it failed.
      System::Call 'kernel32::AttachConsole(i -1)i .r0'
      ${If} $0 <> 0
        System::Call 'kernel32::GetStdHandle(i -11)p .r0'
        System::Call 'kernel32::SetConsoleTextAttribute(p r0, i 0x0004)'
        FileWrite $0 "${PRODUCTNAME} is running! Please close it first then try again.$\n"
      ${EndIf}
      Abort
    ${Else}
      Abort "Failed to kill ${PRODUCTNAME}. Please close it first then try again"
    ${EndIf}
  ${EndIf}
!macroend
