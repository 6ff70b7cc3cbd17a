; The browser's per-user installer: installs Vyrebrowser for the current user without
; administrator rights and registers it with Windows as one of this user's web browsers.
;   makensis -DSTAGE=<folder with vyrebrowser.exe> -DOUTFILE=<installer> vyrebrowser.nsi
!ifndef OUTFILE
  !define OUTFILE "Vyrebrowser-setup.exe"
!endif
!define PRODUCTNAME "Vyrebrowser"
!define VERSION "0.1.6"
!define MAINBINARYNAME "vyrebrowser.exe"
!define APPID "dev.vyre.browser"
; The installed content besides the uninstaller, in KiB, fixed when the package is built.
!define CONTENT_KIB 10158

!define CLIENTKEY "Software\Clients\StartMenuInternet\${PRODUCTNAME}"
!define CAPSKEY "${CLIENTKEY}\Capabilities"
!define REGAPPSKEY "Software\RegisteredApplications"
!define URLCLASS "${PRODUCTNAME}URL"
!define HTMLCLASS "${PRODUCTNAME}HTML"
!define URLCLASSKEY "Software\Classes\${URLCLASS}"
!define HTMLCLASSKEY "Software\Classes\${HTMLCLASS}"
!define SHCNE_ASSOCCHANGED 0x08000000
!define SHCNF_IDLIST 0

!macro PackageFiles
  File "/oname=${MAINBINARYNAME}" "${STAGE}\vyrebrowser.exe"
!macroend

; The browser as a web browser of the current user: its client key with its capabilities, and
; the two classes that its addresses and pages open with. Written on every install, so that a
; moved install folder is followed.
!macro PackageRegister
  WriteRegStr HKCU "${CLIENTKEY}" "" "${PRODUCTNAME}"
  WriteRegStr HKCU "${CLIENTKEY}\DefaultIcon" "" "$INSTDIR\${MAINBINARYNAME},0"
  WriteRegStr HKCU "${CLIENTKEY}\shell\open\command" "" "$\"$INSTDIR\${MAINBINARYNAME}$\""
  WriteRegStr HKCU "${CAPSKEY}" "ApplicationName" "${PRODUCTNAME}"
  WriteRegStr HKCU "${CAPSKEY}" "ApplicationDescription" "A web browser that matches your Vyreshell look"
  WriteRegStr HKCU "${CAPSKEY}" "ApplicationIcon" "$INSTDIR\${MAINBINARYNAME},0"
  WriteRegStr HKCU "${CAPSKEY}\StartMenu" "StartMenuInternet" "${PRODUCTNAME}"
  WriteRegStr HKCU "${CAPSKEY}\URLAssociations" "http" "${URLCLASS}"
  WriteRegStr HKCU "${CAPSKEY}\URLAssociations" "https" "${URLCLASS}"
  WriteRegStr HKCU "${CAPSKEY}\FileAssociations" ".htm" "${HTMLCLASS}"
  WriteRegStr HKCU "${CAPSKEY}\FileAssociations" ".html" "${HTMLCLASS}"
  WriteRegStr HKCU "${CAPSKEY}\FileAssociations" ".xhtml" "${HTMLCLASS}"
  WriteRegStr HKCU "${CAPSKEY}\FileAssociations" ".svg" "${HTMLCLASS}"
  WriteRegStr HKCU "${CAPSKEY}\FileAssociations" ".pdf" "${HTMLCLASS}"
  WriteRegStr HKCU "${REGAPPSKEY}" "${PRODUCTNAME}" "${CAPSKEY}"
  WriteRegStr HKCU "${URLCLASSKEY}" "" "${PRODUCTNAME} URL"
  WriteRegStr HKCU "${URLCLASSKEY}" "FriendlyTypeName" "${PRODUCTNAME} URL"
  WriteRegStr HKCU "${URLCLASSKEY}\DefaultIcon" "" "$INSTDIR\${MAINBINARYNAME},0"
  WriteRegStr HKCU "${URLCLASSKEY}\shell\open\command" "" '"$INSTDIR\${MAINBINARYNAME}" "%1"'
  WriteRegStr HKCU "${HTMLCLASSKEY}" "" "${PRODUCTNAME} web page"
  WriteRegStr HKCU "${HTMLCLASSKEY}\DefaultIcon" "" "$INSTDIR\${MAINBINARYNAME},0"
  WriteRegStr HKCU "${HTMLCLASSKEY}\shell\open\command" "" '"$INSTDIR\${MAINBINARYNAME}" "%1"'
  ; Explorer and Default apps read the associations again and list the browser at once.
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i ${SHCNF_IDLIST}, p 0, p 0)'
!macroend

; The registrations go before the program they name, so that Windows never offers a browser
; that is no longer there.
!macro PackageUnregister
  DeleteRegKey HKCU "${CLIENTKEY}"
  DeleteRegValue HKCU "${REGAPPSKEY}" "${PRODUCTNAME}"
  DeleteRegKey HKCU "${URLCLASSKEY}"
  DeleteRegKey HKCU "${HTMLCLASSKEY}"
!macroend

!macro PackageRemoveFiles
  Delete "$INSTDIR\${MAINBINARYNAME}"
!macroend

!include "${__FILEDIR__}\package.nsh"
