; Included by package.nsh: reads and points the program's Start-menu and desktop links.

; Shortcuts are read and written through the shell's own link object (IShellLinkW with
; IPersistFile and IPropertyStore) by System plug-in calls, since no plug-in does it.
!macro LINK_TARGET_FUNCTION UN
; Pops a link file, pushes the program it starts, or "" when it cannot be read.
Function ${UN}LinkTarget
  Exch $R0
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R1 ""
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Load} $1 '("$R0",${STGM_READ}).r2'
      ${If} $2 = 0
        ${IShellLink::GetPath} $0 '(.r3,${NSIS_MAX_STRLEN},0,0).r2'
        ${If} $2 = 0
          StrCpy $R1 $3
        ${EndIf}
      ${EndIf}
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
  StrCpy $R0 $R1
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Exch $R0
FunctionEnd
!macroend
!insertmacro LINK_TARGET_FUNCTION ""
!insertmacro LINK_TARGET_FUNCTION "un."

; Pops a link file and points it at the installed program; with "stamp" first on the stack below
; it, also gives it the program's application identity so that taskbar pins and jump lists belong
; to the running program.
Function EditLink
  Exch $R0 ; link
  Exch
  Exch $R1 ; "stamp" or "repoint"
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Load} $1 '("$R0",${STGM_READWRITE}).r2'
      ${If} $2 = 0
        ${IShellLink::SetPath} $0 '("$INSTDIR\${MAINBINARYNAME}").r2'
        ${If} $R1 == "stamp"
          ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r3)'
          ${If} $3 P<> 0
            System::Call 'shlwapi::SHStrDupW(w "${APPID}", *p .r4)i .r2'
            ${If} $2 = 0
              System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p .r2'
              System::Call '*(&i2 ${VT_LPWSTR}, &i6 0, p r4, p 0)p .r5'
              ${IPropertyStore::SetValue} $3 '($2,$5)'
              ${IPropertyStore::Commit} $3 ""
              System::Free $5
              System::Free $2
              System::Call 'ole32::CoTaskMemFree(p r4)'
            ${EndIf}
            ${IUnknown::Release} $3 ""
          ${EndIf}
        ${EndIf}
        ${IPersistFile::Save} $1 '("$R0",1)'
      ${EndIf}
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R1
  Pop $R0
FunctionEnd

; The Start-menu or desktop link: an existing link to the program the previous install recorded
; is re-pointed, otherwise a new one is made unless links were declined (an earlier Windows
; Installer package took its links with it, so then they are always made).
; Pops the link to make, then one more place where an earlier link may be ("" for none).
Function PlaceLink
  Exch $R0
  Exch
  Exch $R2
  Push $R1
  Push $R3
  StrCpy $R1 0
  ${If} $OldMainBinaryName != ""
    ${ForEach} $R3 1 2 + 1
      ${If} $R3 = 2
        StrCpy $R2 $R0
      ${EndIf}
      ${If} $R2 != ""
      ${AndIf} ${FileExists} "$R2"
        Push "$R2"
        Call LinkTarget
        Pop $R1
        ${If} $R1 == "$INSTDIR\$OldMainBinaryName"
          Push "repoint"
          Push "$R2"
          Call EditLink
          StrCpy $R1 1
          ${ExitFor}
        ${EndIf}
        StrCpy $R1 0
      ${EndIf}
    ${Next}
  ${EndIf}
  ${If} $R1 = 0
    ${If} $UpdateMode = 0
    ${AndIf} $NoShortcutMode = 0
      StrCpy $R1 2
    ${ElseIf} $MsiFound = 1
      StrCpy $R1 2
    ${EndIf}
  ${EndIf}
  ${If} $R1 = 2
    CreateShortcut "$R0" "$INSTDIR\${MAINBINARYNAME}"
    Push "stamp"
    Push "$R0"
    Call EditLink
  ${EndIf}
  Pop $R3
  Pop $R1
  Pop $R2
  Pop $R0
FunctionEnd

; Pops a link; when it starts the installed program it is unpinned from Start and deleted.
Function un.RemoveOurLink
  Exch $R0
  Push $R1
  Push $0
  Push $1
  Push $2
  ${If} ${FileExists} "$R0"
    Push "$R0"
    Call un.LinkTarget
    Pop $R1
    ${If} $R1 == "$INSTDIR\${MAINBINARYNAME}"
      System::Call 'shell32::SHCreateItemFromParsingName(w "$R0", p 0, g "${IID_IShellItem}", *p 0 .r1)i .r2'
      ${If} $2 = 0
        !insertmacro ComHlpr_CreateInProcInstance ${CLSID_StartMenuPin} ${IID_IStartMenuPinnedList} r0 ""
        ${If} $0 P<> 0
          ${IStartMenuPinnedList::RemoveFromList} $0 '(r1)'
          ${IUnknown::Release} $0 ""
        ${EndIf}
        ${IUnknown::Release} $1 ""
      ${EndIf}
      Delete "$R0"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
  Pop $R1
  Pop $R0
FunctionEnd

; Clears the taskbar jump lists that Windows keeps under the program's application identity.
Function un.ClearJumpLists
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_DestinationList} ${IID_ICustomDestinationList} r0 ""
  ${If} $0 P<> 0
    ${ICustomDestinationList::DeleteList} $0 '("${APPID}")'
    ${IUnknown::Release} $0 ""
  ${EndIf}
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ApplicationDestinations} ${IID_IApplicationDestinations} r0 ""
  ${If} $0 P<> 0
    ${IApplicationDestinations::SetAppID} $0 '("${APPID}").r1'
    ${If} $1 = 0
      ${IApplicationDestinations::RemoveAllDestinations} $0 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
FunctionEnd
