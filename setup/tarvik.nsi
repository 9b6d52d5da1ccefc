; The setup program: on 64-bit Windows the x64 set into "Program Files" and the x86 set into
; "Program Files (x86)", so that 64-bit and 32-bit programs both find the camera; on 32-bit
; Windows the x86 set alone. Each module is registered with the regsvr32 of its own architecture.
;
; An installation found in the Uninstall key stays until the new one is known to work: the new
; modules are first registered from a copy in the setup's temporary folder; when one will not
; register, the earlier installation's modules are registered again and the setup ends with
; exit code 2, the earlier version working as before. Only then is the earlier installation
; removed by its own uninstaller, and the new one installed in its place.
;
; An uninstaller still at work (a quiet uninstall returns at once and goes on from a copy of
; itself) is waited for; scripts that want to wait themselves run it in place,
;   "C:\Program Files\Tarvik\uninstall.exe" /S _?=C:\Program Files\Tarvik
; and remove uninstall.exe and the folder afterwards. A running Tarvik Viewer holds files
; that cannot be replaced or removed: setup and uninstaller ask the user to close it (a silent
; run ends with exit code 4 and changes nothing). Files held by other programs are removed
; when Windows restarts, and the uninstaller says so (exit code 3010).
;
; Built by scripts/make-setup.sh, which hands in:
;   VERSION  the project's version (2.1.0)
;   PACKAGE  the package folder (x64/, x86/, include/), as scripts/package.sh lays it out
;   FILES    the list of that folder's files, as PACKAGE_FILES and PACKAGE_MODULES macros
;   OUTFILE  the setup program to write
Unicode true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestSupportedOS all

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include MUI2.nsh
!include "${FILES}"

!define PRODUCT "Zelk Digital Camera Software"
!define PUBLISHER "Zelk"
!define FOLDER "Tarvik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvik"
!define UNINSTALLER "uninstall.exe"
!define VIEWER "tarvik-view.exe"
!define SHORTCUT "$SMPROGRAMS\Tarvik Viewer.lnk"
; Held while setup runs: a second setup meets it and stops.
!define SETUP_MUTEX "Global\TarvikSetup"
; Exit code of a setup refused because another one is running.
!define EXIT_ALREADY_RUNNING 3
; Held by an uninstaller while it runs; a setup waits for it (at most UNINSTALL_WAIT_MS).
!define UNINSTALL_MUTEX "Global\TarvikUninstall"
!define UNINSTALL_WAIT_MS 120000
; The viewer's main window class, by which running viewers are found.
!define VIEWER_CLASS "TarvikViewer"
; Exit code of a setup or uninstall that stopped because a viewer runs (nothing was changed).
!define EXIT_VIEWER_RUNNING 4
; Exit code of an uninstall that left files in use for Windows to remove at its restart.
!define EXIT_REBOOT_REQUIRED 3010

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!define MUI_WELCOMEPAGE_TEXT "Setup will install the camera viewer (Tarvik Viewer), the YUV codec \
(tarvik.ax), the camera's property pages (solmet.ax) and a simulated camera (simcam.ax), for \
32-bit programs and, on 64-bit Windows, for 64-bit programs too.$\r$\n$\r$\nClose the \
programs that use a camera before you continue.$\r$\n$\r$\nClick Install to start the \
installation."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} has been installed.$\r$\n$\r$\nStart Tarvik \
Viewer from the Start menu. With no camera of your own connected it shows the Simulated IIDC \
Camera."
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folder of the x86 set: "Program Files (x86)" on 64-bit Windows, $INSTDIR on 32-bit.
Var Dir32
; Set when a module could not be unregistered.
Var UnregisterFailed
; Set once this setup wrote its own uninstaller (what a failed setup takes back with).
Var Written
; The staged modules: set when one would not register, and what it said.
Var StageFailed
Var StageError

; $INSTDIR holds the set of the machine's own architecture, the include folder and the
; uninstaller. The folders are fixed: the two sets must sit where their programs look.
!macro ChooseFolders
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $INSTDIR "$PROGRAMFILES64\${FOLDER}"
    StrCpy $Dir32 "$PROGRAMFILES32\${FOLDER}"
  ${Else}
    StrCpy $INSTDIR "$PROGRAMFILES32\${FOLDER}"
    StrCpy $Dir32 $INSTDIR
  ${EndIf}
!macroend

; IfArch ... EndArch wraps what is done for one file list entry, with $R9 set to the folder the
; entry belongs in; the x64 set is skipped on 32-bit Windows.
!macro IfArch ARCH
  !if "${ARCH}" == "x64"
    ${If} ${RunningX64}
    StrCpy $R9 $INSTDIR
  !else if "${ARCH}" == "x86"
    StrCpy $R9 $Dir32
  !else
    StrCpy $R9 "$INSTDIR\${ARCH}"
  !endif
!macroend
!macro EndArch ARCH
  !if "${ARCH}" == "x64"
    ${EndIf}
  !endif
!macroend

!macro InstallFile ARCH NAME
  !insertmacro IfArch ${ARCH}
    SetOutPath $R9
    File "${PACKAGE}\${ARCH}\${NAME}"
  !insertmacro EndArch ${ARCH}
!macroend

; A file another program holds is removed when Windows restarts (the reboot flag is set).
!macro RemoveFile ARCH NAME
  !insertmacro IfArch ${ARCH}
    Delete /REBOOTOK "$R9\${NAME}"
  !insertmacro EndArch ${ARCH}
!macroend

; The 64-bit regsvr32 is System32's, which a 32-bit program such as this one reaches as
; Sysnative; $SYSDIR of a 32-bit program is the 32-bit one (SysWOW64 on 64-bit Windows).
!macro Regsvr32 ARCH ARGS PATH
  !if "${ARCH}" == "x64"
    ExecWait '"$WINDIR\Sysnative\regsvr32.exe" ${ARGS} "${PATH}"' $R8
  !else
    ExecWait '"$SYSDIR\regsvr32.exe" ${ARGS} "${PATH}"' $R8
  !endif
!macroend

; The staging copy: each architecture's files in $PLUGINSDIR\stage\ARCH (removed when setup
; ends), its modules registered from there.
!macro StageFile ARCH NAME
  !if "${ARCH}" != "include"
    !insertmacro IfArch ${ARCH}
      SetOutPath "$PLUGINSDIR\stage\${ARCH}"
      File "${PACKAGE}\${ARCH}\${NAME}"
    !insertmacro EndArch ${ARCH}
  !endif
!macroend

!macro StageRegister ARCH NAME
  !insertmacro IfArch ${ARCH}
    ${If} $StageFailed = 0
      DetailPrint "Trying ${NAME} (${ARCH})"
      !insertmacro Regsvr32 ${ARCH} "/s" "$PLUGINSDIR\stage\${ARCH}\${NAME}"
      ${If} $R8 <> 0
        StrCpy $StageFailed 1
        StrCpy $StageError "${NAME} (${ARCH}) could not be registered (regsvr32 exit code $R8)."
      ${EndIf}
    ${EndIf}
  !insertmacro EndArch ${ARCH}
!macroend

!macro StageUnregister ARCH NAME
  !insertmacro IfArch ${ARCH}
    ${If} ${FileExists} "$PLUGINSDIR\stage\${ARCH}\${NAME}"
      !insertmacro Regsvr32 ${ARCH} "/u /s" "$PLUGINSDIR\stage\${ARCH}\${NAME}"
    ${EndIf}
  !insertmacro EndArch ${ARCH}
!macroend

; Every module of a folder registered again with the regsvr32 of ARCH (the earlier
; installation's, whose list this setup does not know).
!macro RegisterFolder ARCH DIR
  FindFirst $R7 $R6 "${DIR}\*.ax"
  ${DoWhile} $R6 != ""
    DetailPrint "Registering ${DIR}\$R6 again"
    !insertmacro Regsvr32 ${ARCH} "/s" "${DIR}\$R6"
    FindNext $R7 $R6
  ${Loop}
  FindClose $R7
!macroend

; Running viewers hold their files: the user closes them (Retry) or the run stops (Cancel, and
; a silent run) with nothing changed.
!macro CloseViewers
  viewers_running:
    FindWindow $R5 "${VIEWER_CLASS}"
    IntCmp $R5 0 viewers_closed
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tarvik Viewer is running. Close it, then click \
Retry; Cancel leaves ${PRODUCT} as it is." /SD IDCANCEL IDRETRY viewers_running
    SetErrorLevel ${EXIT_VIEWER_RUNNING}
    Quit
  viewers_closed:
!macroend

!macro RegisterModule ARCH NAME
  !insertmacro IfArch ${ARCH}
    DetailPrint "Registering $R9\${NAME}"
    !insertmacro Regsvr32 ${ARCH} "/s" "$R9\${NAME}"
    ${If} $R8 <> 0
      MessageBox MB_ICONSTOP "$R9\${NAME} could not be registered (regsvr32 exit code $R8)." /SD IDOK
      Abort "$R9\${NAME} could not be registered."
    ${EndIf}
  !insertmacro EndArch ${ARCH}
!macroend

!macro UnregisterModule ARCH NAME
  !insertmacro IfArch ${ARCH}
    ${If} ${FileExists} "$R9\${NAME}"
      DetailPrint "Unregistering $R9\${NAME}"
      !insertmacro Regsvr32 ${ARCH} "/u /s" "$R9\${NAME}"
      ${If} $R8 <> 0
        DetailPrint "$R9\${NAME} could not be unregistered (regsvr32 exit code $R8)."
        StrCpy $UnregisterFailed 1
      ${EndIf}
    ${EndIf}
  !insertmacro EndArch ${ARCH}
!macroend

Function .onInit
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r0 ?e'
  Pop $1
  ${If} $1 = 183  ; ERROR_ALREADY_EXISTS
    MessageBox MB_ICONSTOP "${PRODUCT} Setup is already running." /SD IDOK
    SetErrorLevel ${EXIT_ALREADY_RUNNING}
    Quit
  ${EndIf}
  ; An uninstaller still at work finishes first (its files and keys would go from under us).
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${UNINSTALL_MUTEX}") p .r0'
  System::Call 'kernel32::WaitForSingleObject(p r0, i ${UNINSTALL_WAIT_MS}) i .r1'
  ${If} $1 = 0x102  ; WAIT_TIMEOUT
    MessageBox MB_ICONSTOP "An uninstall of ${PRODUCT} is still running." /SD IDOK
    SetErrorLevel ${EXIT_ALREADY_RUNNING}
    Quit
  ${EndIf}
  System::Call 'kernel32::ReleaseMutex(p r0)'
  System::Call 'kernel32::CloseHandle(p r0)'
  !insertmacro CloseViewers
  !insertmacro ChooseFolders
FunctionEnd

; With an earlier installation in place: the new modules registered from the staging copy. When
; one will not register, the staged ones are unregistered and the earlier installation's
; registered again, and the setup stops (exit code 2) leaving it as it was.
Function TryNewModules
  StrCpy $StageFailed 0
  !insertmacro PACKAGE_FILES StageFile
  !insertmacro PACKAGE_MODULES StageRegister
  ${If} $StageFailed = 1
    !insertmacro PACKAGE_MODULES StageUnregister
    ${If} ${RunningX64}
      !insertmacro RegisterFolder x64 $INSTDIR
    ${EndIf}
    !insertmacro RegisterFolder x86 $Dir32
    MessageBox MB_ICONSTOP "$StageError The installed version stays as it was." /SD IDOK
    Abort "$StageError"
  ${EndIf}
  SetOutPath $TEMP  ; the staging folder goes with the setup
FunctionEnd

; An earlier installation (any version) is removed by its own uninstaller, which knows its files
; and modules; run in place (_?=) so that it finishes before anything new is written.
Function RemoveEarlier
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
    Return
  ${EndIf}
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  DetailPrint "Removing version $1 from $0"
  ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $2
  ${If} $2 <> 0
    MessageBox MB_ICONSTOP "The installed version $1 could not be removed (exit code $2)." /SD IDOK
    Abort "The installed version $1 could not be removed."
  ${EndIf}
  Delete "$0\${UNINSTALLER}"
  RMDir "$0"
FunctionEnd

Section
  StrCpy $Written 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    Call TryNewModules
  ${EndIf}
  Call RemoveEarlier
  ; The uninstaller and its key come first, so that a setup stopped half-way can be undone.
  SetOutPath $INSTDIR
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  StrCpy $Written 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  !insertmacro PACKAGE_FILES InstallFile
  !insertmacro PACKAGE_MODULES RegisterModule

  ; The Start menu shows the viewer of the machine's own architecture; the x86 one beside the x86
  ; modules serves cameras whose driver is 32-bit only.
  SetOutPath $INSTDIR  ; the shortcut's working folder
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${VIEWER}" "" "" 0 SW_SHOWNORMAL "" \
    "tarvik-view, the camera viewer"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${VIEWER}"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${If} $Dir32 != $INSTDIR
    ${GetSize} "$Dir32" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A setup stopped half-way (a module that would not register) takes back what it did, with the
; uninstaller it wrote first, and exits with 2.
Function .onInstFailed
  ; Before its own uninstaller was written, the one there is the earlier installation's.
  ${If} $Written = 1
  ${AndIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    SetOutPath $TEMP  ; a folder that is our working directory cannot be removed
    ExecWait '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

Function un.onInit
  ; Held until this process ends, so that a setup started meanwhile waits (the mutex is
  ; released, or abandoned, when this copy of the uninstaller ends).
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${UNINSTALL_MUTEX}") p .r0'
  System::Call 'kernel32::WaitForSingleObject(p r0, i -1)'
  !insertmacro CloseViewers
  !insertmacro ChooseFolders
FunctionEnd

Section Uninstall
  StrCpy $UnregisterFailed 0
  !insertmacro PACKAGE_MODULES UnregisterModule
  !insertmacro PACKAGE_FILES RemoveFile
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR\include"
  ${If} ${RebootFlag}
    RMDir /REBOOTOK "$INSTDIR"
    RMDir /REBOOTOK "$Dir32"
  ${Else}
    RMDir "$INSTDIR"
    RMDir "$Dir32"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} $UnregisterFailed = 1
    MessageBox MB_ICONEXCLAMATION "Some modules could not be unregistered; see the details." /SD IDOK
    SetErrorLevel 2
  ${ElseIf} ${RebootFlag}
    MessageBox MB_ICONINFORMATION "Some files of ${PRODUCT} are in use by other programs; \
they will be removed when Windows restarts." /SD IDOK
    SetErrorLevel ${EXIT_REBOOT_REQUIRED}
  ${EndIf}
SectionEnd
