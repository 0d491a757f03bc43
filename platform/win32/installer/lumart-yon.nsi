; The installer of the Windows agent: Lumart-Yon-Setup.exe, made by makensis from the build
; (CMake target lumart_installer). It installs for the current user only, without asking for
; administrator rights: into %LOCALAPPDATA%\Programs\Lumart Yön, with a Start-menu entry, an
; optional start at sign-in (the user's Run key), an entry under Settings > Apps, and an
; uninstaller that removes all of that and keeps the learned button positions
; (%APPDATA%\Lumart Yön) unless the user ticks their removal.
;
; makensis -DVERSION=0.1.0 -DAGENT=path\to\lumart-yon.exe -DOUTFILE=Lumart-Yon-Setup.exe
; A 64-bit installer for the 64-bit agent: it runs where the agent runs (64-bit Wine without
; its 32-bit half included) and sees the real System32 and registry.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef AGENT
  !error "AGENT is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "Lumart-Yon-Setup.exe"
!endif

!define PRODUCT "Lumart Yön"
!define EXE "lumart-yon.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LumartYon"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Task Manager's Startup tab names the entry by the program's FileDescription, "Lumart Yön".
!define RUN_VALUE "LumartYon"
; The agent's own values: FirstStart, which its next start takes away after showing where its
; icon is, and KeepIconVisible, the box below, spent once the icon is kept in view.
!define AGENT_KEY "Software\LumartYon"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1055 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1055 "FileDescription" "${PRODUCT} kurulumu"
VIAddVersionKey /LANG=1055 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "LegalCopyright" "Lumart"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "${PRODUCT}'ü şimdi başlat"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"

; A running agent holds its .exe open: it is ended first, so that the file can be replaced or
; removed. It is asked to quit (the registered message "LumartYon.Quit" to the window that owns
; its icon), which takes its icon out of the notification area and lets its last save reach the
; disk; only an agent that has not quit within 5 s is killed. Its profiles were saved when they
; were made, so nothing is lost either way.
!define AGENT_WINDOW_CLASS "LumartYon.StatusItem"
!macro StopAgent un
  Call ${un}StopAgent
!macroend
!macro StopAgentFunction un
Function ${un}StopAgent
  System::Call 'user32::RegisterWindowMessageW(w "LumartYon.Quit") i .r1'
  StrCpy $2 0
  loop:
    FindWindow $0 "${AGENT_WINDOW_CLASS}"
    IntCmp $0 0 done
    IntCmp $2 0 0 asked asked
      System::Call 'user32::PostMessageW(p r0, i r1, p 0, p 0)'
    asked:
    IntOp $2 $2 + 1
    IntCmp $2 50 kill
    Sleep 100
    Goto loop
  kill:
    nsExec::Exec '"$SYSDIR\taskkill.exe" /IM ${EXE} /F'
    Pop $0
    Sleep 300
  done:
FunctionEnd
!macroend
!insertmacro StopAgentFunction ""
!insertmacro StopAgentFunction "un."

Section "${PRODUCT}" SectionAgent
  SectionIn RO
  !insertmacro StopAgent ""
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${AGENT}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Lumart"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${AGENT_KEY}" "FirstStart" 1
SectionEnd

Section "Oturum açılınca başlat" SectionRun
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}"'
SectionEnd

; Windows 11 lets a program's icon be kept beside the clock rather than behind the arrow; older
; Windows does not, and the box then does nothing.
Section "Simgeyi saatin yanında hep göster" SectionKeepIcon
  WriteRegDWORD HKCU "${AGENT_KEY}" "KeepIconVisible" 1
SectionEnd

; Unticked by default: the learned positions stay for a later installation.
Section /o "un.Öğrenilen düğme konumlarını da sil" SectionUnProfiles
  RMDir /r "$APPDATA\${PRODUCT}"
SectionEnd

Section "-un.${PRODUCT}"
  !insertmacro StopAgent "un."
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${AGENT_KEY}"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
