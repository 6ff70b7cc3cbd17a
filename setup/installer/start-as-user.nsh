; Included by package.nsh: starts the program as the signed-in user through the desktop's shell.

; elevated when an administrator's console started it: the desktop's own shell (Explorer) is
; asked to start it, through its folder view's automation object (IShellDispatch2::ShellExecute
; on the desktop window found with IShellWindows::FindWindowSW). No plug-in of this NSIS does it,
; so the System plug-in calls the interfaces by their method slots; the VARIANT arguments are
; passed by value as four 32-bit words, which holds for this 32-bit installer.
!define CLSID_ShellWindows {9BA05972-F6A8-11CF-A442-00A0C90A8F39}
!define IID_IShellWindows {85CB6900-4D95-11CF-960C-0080C7F4EE85}
!define IID_IServiceProvider {6D5140C1-7436-11CE-8034-00AA006009FA}
!define SID_STopLevelBrowser {4C96BE40-915C-11CF-99D3-00AA004AE837}
!define IID_IShellBrowser {000214E2-0000-0000-C000-000000000046}
!define IID_IDispatch {00020400-0000-0000-C000-000000000046}
!define IID_IShellFolderViewDual {E7A1AF80-4D96-11CF-960F-00C04FD91486}
!define IID_IShellDispatch2 {A4C6892C-3BA9-11D2-9DEA-00C04FB16162}
!define CLSCTX_ALL 0x17
!define SWC_DESKTOP 8
!define SWFO_NEEDDISPATCH 1
!define SVGIO_BACKGROUND 0
; Pops the program's command line ("" for none); $R9 becomes "ok" when the desktop started it.
Function StartAsSignedInUser
  Exch $R0
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R9 ""
  StrCpy $1 0
  StrCpy $2 0
  StrCpy $3 0
  StrCpy $4 0
  StrCpy $5 0
  StrCpy $6 0
  StrCpy $7 0
  System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellWindows}", p 0, i ${CLSCTX_ALL}, g "${IID_IShellWindows}", *p .r1)i .r0'
  ${If} $0 = 0
  ${AndIf} $1 P<> 0
    ; FindWindowSW(&empty, &empty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, &dispatch)
    System::Call '*(i 0, i 0, i 0, i 0)p .R1'
    System::Call '$1->15(p R1, p R1, i ${SWC_DESKTOP}, *i .R2, i ${SWFO_NEEDDISPATCH}, *p .r2)i .r0'
    System::Free $R1
  ${EndIf}
  ${If} $2 P<> 0
    ${IUnknown::QueryInterface} $2 '("${IID_IServiceProvider}",.r3)'
  ${EndIf}
  ${If} $3 P<> 0
    ; IServiceProvider::QueryService(SID_STopLevelBrowser, IID_IShellBrowser, &browser)
    System::Call '$3->3(g "${SID_STopLevelBrowser}", g "${IID_IShellBrowser}", *p .r4)i .r0'
  ${EndIf}
  ${If} $4 P<> 0
    ; IShellBrowser::QueryActiveShellView(&view)
    System::Call '$4->15(*p .r5)i .r0'
  ${EndIf}
  ${If} $5 P<> 0
    ; IShellView::GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, &folder view)
    System::Call '$5->15(i ${SVGIO_BACKGROUND}, g "${IID_IDispatch}", *p .r6)i .r0'
  ${EndIf}
  ${If} $6 P<> 0
    ${IUnknown::QueryInterface} $6 '("${IID_IShellFolderViewDual}",.r7)'
    ${IUnknown::Release} $6 ""
    StrCpy $6 0
  ${EndIf}
  ${If} $7 P<> 0
    ; IShellFolderViewDual::get_Application(&shell)
    System::Call '$7->7(*p .r6)i .r0'
    ${IUnknown::Release} $7 ""
    StrCpy $7 0
  ${EndIf}
  ${If} $6 P<> 0
    ${IUnknown::QueryInterface} $6 '("${IID_IShellDispatch2}",.r7)'
  ${EndIf}
  ${If} $7 P<> 0
    System::Call 'oleaut32::SysAllocString(w "$INSTDIR\${MAINBINARYNAME}")p .R1'
    System::Call 'oleaut32::SysAllocString(w "$R0")p .R2'
    System::Call 'oleaut32::SysAllocString(w "$INSTDIR")p .R3'
    ; ShellExecute(file, VT_BSTR args, VT_BSTR folder, VT_EMPTY verb, VT_I4 SW_SHOWNORMAL)
    System::Call '$7->31(p R1, i ${VT_BSTR}, i 0, p R2, i 0, i ${VT_BSTR}, i 0, p R3, i 0, i 0, i 0, i 0, i 0, i ${VT_I4}, i 0, i 1, i 0)i .r0'
    ${If} $0 = 0
      StrCpy $R9 "ok"
    ${EndIf}
    System::Call 'oleaut32::SysFreeString(p R1)'
    System::Call 'oleaut32::SysFreeString(p R2)'
    System::Call 'oleaut32::SysFreeString(p R3)'
    ${IUnknown::Release} $7 ""
  ${EndIf}
  ${If} $6 P<> 0
    ${IUnknown::Release} $6 ""
  ${EndIf}
  ${If} $5 P<> 0
    ${IUnknown::Release} $5 ""
  ${EndIf}
  ${If} $4 P<> 0
    ${IUnknown::Release} $4 ""
  ${EndIf}
  ${If} $3 P<> 0
    ${IUnknown::Release} $3 ""
  ${EndIf}
  ${If} $2 P<> 0
    ${IUnknown::Release} $2 ""
  ${EndIf}
  ${If} $1 P<> 0
    ${IUnknown::Release} $1 ""
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R0
FunctionEnd

; Starts the program with that command line as the signed-in user. Without a desktop shell to ask,
; it is started directly only when this installer runs with the user's own rights: an elevated
; installer starts nothing rather than an elevated program.
Function RunProgramAsUser
  Exch $R0
  Push $R9
  Push $R0
  Call StartAsSignedInUser
  ${If} $R9 != "ok"
    UserInfo::GetAccountType
    Pop $R9
    ${If} $R9 != "Admin"
      Exec '"$INSTDIR\${MAINBINARYNAME}" $R0'
    ${EndIf}
  ${EndIf}
  Pop $R9
  Pop $R0
FunctionEnd
