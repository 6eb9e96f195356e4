; The Windows installer and uninstaller of Tallowick Mobile, built by tools/package/installer.sh:
;   makensis -INPUTCHARSET UTF8 -DVERSION=X.Y.Z -DSTAGE=folder -DICON=file.ico -DOUTFILE=setup.exe installer.nsi
; STAGE holds tallowick.exe, README.txt and THIRD-PARTY-NOTICES.txt as the zip has them.
;
; Per user (the default): %LOCALAPPDATA%\Programs\Tallowick Mobile, HKCU, no administrator.
; All users (/ALLUSERS, or the first page's choice): Program Files, HKLM and an inbound firewall
; rule for the private profile; the installer starts itself once more as administrator.
; Command line: /S silent, /D=folder (last, unquoted), /ALLUSERS, /CURRENTUSER; the
; uninstaller: /S, /REMOVEDATA (silent removal keeps the data folder without it).
; Exit status: 0 done, 2 failed (nothing changed), 3 a newer version is installed, 740 all
; users asked without administrator in silent mode.

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; File times are not stored: the installer's bytes depend on the files' contents only.
SetDateSave off
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include nsDialogs.nsh

!ifndef VERSION | STAGE | OUTFILE | ICON
  !error "VERSION, STAGE, OUTFILE and ICON must be defined"
!endif

!define PRODUCT "Tallowick Mobile"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\TallowickMobile"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "TallowickMobile"
!define WINDOW_CLASS "TallowickMobile"
; The running program's quit message (WM_APP + 74), the same that "tallowick.exe --quit" posts.
!define QUIT_MESSAGE 0x804A
!define QUIT_WAIT_MS 10000
!define PORT 39681
!define RULE "Tallowick Mobile"
!define DATA_FOLDER "TallowickMobile"
!define PROGRAM_FILES "tallowick.exe README.txt THIRD-PARTY-NOTICES.txt uninstall.exe"

!ifdef SIGN_COMMAND
  !uninstfinalize 'bash "${SIGN_COMMAND}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 The Tallowick Mobile developers"

Var AllUsers        ; 1 for all users
Var ModeFixed       ; 1 when the command line or an existing install chose the mode
Var Installed       ; the installed version, empty on a fresh install
Var FolderExisted   ; 1 when the install folder was there before this run
Var Committed       ; 1 once files are in place: a failure after it removes the install
Var EndedRunning    ; 1 when a running program was ended for the upgrade
Var RadioUser
Var RadioAll

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Page custom ModePage ModePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(START_NOW)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(START_WITH_WINDOWS)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION StoreRunValue
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the fallback; the one matching the system's UI language is chosen.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!include "installer_strings.nsh"

; ---------------------------------------------------------------- shared by both

; Ends the running program through its quit message and waits for its process; the error flag
; is set when it still runs after QUIT_WAIT_MS.
!macro EndRunningProgram un
Function ${un}EndRunningProgram
  FindWindow $0 "${WINDOW_CLASS}"
  ${If} $0 = 0
    Return
  ${EndIf}
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r1) i'
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
  System::Call 'user32::PostMessageW(p r0, i ${QUIT_MESSAGE}, p 0, p 0) i .r3'
  ${If} $2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i ${QUIT_WAIT_MS}) i .r3'
    System::Call 'kernel32::CloseHandle(p r2)'
    ${If} $3 <> 0
      SetErrors
    ${EndIf}
  ${Else}
    StrCpy $3 0
    ${DoWhile} $3 < ${QUIT_WAIT_MS}
      IsWindow $0 0 +2
      Return
      Sleep 100
      IntOp $3 $3 + 100
    ${Loop}
    SetErrors
  ${EndIf}
FunctionEnd
!macroend
!insertmacro EndRunningProgram ""
!insertmacro EndRunningProgram "un."

; True (no error flag) when the process is an administrator's.
!macro IsAdmin un
Function ${un}IsAdmin
  ClearErrors
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    SetErrors
  ${EndIf}
FunctionEnd
!macroend
!insertmacro IsAdmin ""
!insertmacro IsAdmin "un."

; All users need an administrator: one elevation, the same program again with the same
; arguments and /ELEVATED (which stops a loop when the elevation did not take).
!macro Elevate un
Function ${un}Elevate
  Call ${un}IsAdmin
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  ${GetParameters} $R0
  ${GetOptions} $R0 "/ELEVATED" $R1
  ${IfNot} ${Errors}
  ${OrIf} ${Silent}
    MessageBox MB_ICONSTOP "$(NEEDS_ADMIN)" /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
  ExecShell "runas" "$EXEPATH" "$R0 /ALLUSERS /ELEVATED"
  Quit
FunctionEnd
!macroend
!insertmacro Elevate ""
!insertmacro Elevate "un."

; The firewall rule's command lines; netsh is always the system's own, never one found on a path.
!macro Netsh un
Function ${un}NetshDeleteRule
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${RULE}" dir=in program="$INSTDIR\tallowick.exe"'
  Pop $0
FunctionEnd
!macroend
!insertmacro Netsh ""
!insertmacro Netsh "un."

; The per-user Uninstall key, when this program's entry was all it held (a fresh profile has
; none). The machine's key is Windows' own and always stays.
!macro DropEmptyUninstallParent un
Function ${un}DropEmptyUninstallParent
  ${If} $AllUsers = 0
    DeleteRegKey /ifempty HKCU "${UNINSTALL_PARENT}"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DropEmptyUninstallParent ""
!insertmacro DropEmptyUninstallParent "un."

!macro UseMode
  ${If} $AllUsers = 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; The Run value that "Start with Windows" stores: the same text as the program's own tray item.
!define RUN_COMMAND '"$INSTDIR\tallowick.exe" --background'

; ---------------------------------------------------------------- installer

Function .onInit
  StrCpy $AllUsers 0
  StrCpy $ModeFixed 0
  ${GetParameters} $R0
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    StrCpy $ModeFixed 1
  ${EndIf}
  ${GetOptions} $R0 "/CURRENTUSER" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
    StrCpy $ModeFixed 1
  ${EndIf}
  ; An existing install decides the mode (unless the command line did) and the folder.
  ${If} $ModeFixed = 0
    ReadRegStr $R2 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $R2 != ""
      StrCpy $AllUsers 1
      StrCpy $ModeFixed 1
    ${EndIf}
  ${EndIf}
  ${If} $AllUsers = 1
    ReadRegStr $Installed HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ReadRegStr $R3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${Else}
    ReadRegStr $Installed HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    ReadRegStr $R3 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $Installed != ""
      StrCpy $ModeFixed 1
    ${EndIf}
  ${EndIf}
  ${If} $Installed != ""
    ${VersionCompare} "${VERSION}" "$Installed" $R4
    ${If} $R4 = 2
      MessageBox MB_ICONSTOP "$(NEWER_INSTALLED)" /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
    ${If} $R3 != ""
      StrCpy $INSTDIR $R3
    ${EndIf}
  ${EndIf}
  Call ApplyMode
FunctionEnd

; The mode's elevation, shell folders and default folder.
Function ApplyMode
  ${If} $AllUsers = 1
    Call Elevate
  ${EndIf}
  SetShellVarContext current
  StrCpy $0 "$LOCALAPPDATA\Programs\${PRODUCT}"
  !insertmacro UseMode
  ${If} $Installed == ""
  ${AndIf} $INSTDIR == $0
  ${AndIf} $AllUsers = 1
    StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
  ${EndIf}
FunctionEnd

Function ModePage
  ${If} $ModeFixed = 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(MODE_TITLE)" "$(MODE_SUBTITLE)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 0 100% 12u "$(MODE_USER)"
  Pop $RadioUser
  ${NSD_CreateLabel} 12u 14u -12u 24u "$(MODE_USER_NOTE)"
  Pop $0
  ${NSD_CreateRadioButton} 0 44u 100% 12u "$(MODE_ALL)"
  Pop $RadioAll
  ${NSD_CreateLabel} 12u 58u -12u 36u "$(MODE_ALL_NOTE)"
  Pop $0
  ${NSD_Check} $RadioUser
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $RadioAll $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $AllUsers 1
    Call ApplyMode
  ${EndIf}
FunctionEnd

Function SkipOnUpgrade
  ${If} $Installed != ""
    Abort
  ${EndIf}
FunctionEnd

; Leaves the machine as before: the staged copies, and on a fresh install everything this run
; made. An upgrade's old files stay until the new ones are complete.
Function RollBack
  ${If} $Committed = 1
  ${AndIf} $Installed == ""
    Call RemoveInstall
  ${EndIf}
  Push "${PROGRAM_FILES}"
  Call DeleteStaged
  ; The folder is the working folder since the files went in: no process can remove that.
  SetOutPath "$TEMP"
  ${If} $FolderExisted = 0
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

Function DeleteStaged
  Pop $R0
  ${ForEach} $R1 1 4 + 1
    ${WordFind} "$R0" " " "+$R1" $R2
    Delete "$INSTDIR\$R2.new"
  ${Next}
FunctionEnd

Function RemoveInstall
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Call DropEmptyUninstallParent
  ${If} $AllUsers = 1
    Call NetshDeleteRule
  ${EndIf}
  ${ForEach} $R1 1 4 + 1
    ${WordFind} "${PROGRAM_FILES}" " " "+$R1" $R2
    Delete "$INSTDIR\$R2"
  ${Next}
FunctionEnd

Function .onInstFailed
  Call RollBack
FunctionEnd

!macro Fail text
  DetailPrint "${text}"
  MessageBox MB_ICONSTOP "${text}" /SD IDOK
  SetErrorLevel 2
  Call RollBack
  Quit
!macroend

Section
  StrCpy $Committed 0
  StrCpy $FolderExisted 0
  ${If} ${FileExists} "$INSTDIR\*.*"
    StrCpy $FolderExisted 1
  ${EndIf}

  ${If} $AllUsers = 1
  ${AndIfNot} ${FileExists} "$SYSDIR\netsh.exe"
    !insertmacro Fail "$(NO_NETSH)"
  ${EndIf}

  FindWindow $0 "${WINDOW_CLASS}"
  StrCpy $EndedRunning 0
  ${If} $0 <> 0
    StrCpy $EndedRunning 1
  ${EndIf}
  ClearErrors
  Call EndRunningProgram
  ${If} ${Errors}
    !insertmacro Fail "$(STILL_RUNNING)"
  ${EndIf}

  ; Every file is written beside its final name first: a folder without write access or a
  ; full disk stops here, with the old install untouched.
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $0 "$INSTDIR\tallowick.exe.new" w
  ${If} ${Errors}
    !insertmacro Fail "$(CANNOT_WRITE)"
  ${EndIf}
  FileClose $0
  SetOutPath "$INSTDIR"
  File "/oname=tallowick.exe.new" "${STAGE}\tallowick.exe"
  File "/oname=README.txt.new" "${STAGE}\README.txt"
  File "/oname=THIRD-PARTY-NOTICES.txt.new" "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe.new"
  ${If} ${Errors}
    !insertmacro Fail "$(CANNOT_WRITE)"
  ${EndIf}
  ${GetSize} "$INSTDIR" "/M=*.new /S=0K" $R5 $0 $1

  ; The old program's files are still open for a moment after its process has ended.
  StrCpy $Committed 1
  ${ForEach} $R1 1 4 + 1
    ${WordFind} "${PROGRAM_FILES}" " " "+$R1" $R2
    StrCpy $R3 0
    ${Do}
      ClearErrors
      Delete "$INSTDIR\$R2"
      Rename "$INSTDIR\$R2.new" "$INSTDIR\$R2"
      ${IfNot} ${Errors}
        ${Break}
      ${EndIf}
      IntOp $R3 $R3 + 1
      ${If} $R3 > 50
        !insertmacro Fail "$(CANNOT_REPLACE)"
      ${EndIf}
      Sleep 100
    ${Loop}
  ${Next}

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tallowick.exe" "" "$INSTDIR\tallowick.exe" 0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tallowick.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R5
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1

  ; Nothing that runs from here on may hold the folder as its working folder: a roll-back
  ; removes it.
  SetOutPath "$TEMP"
  ${If} $AllUsers = 1
    Call NetshDeleteRule
    nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${RULE}" dir=in action=allow program="$INSTDIR\tallowick.exe" enable=yes profile=private protocol=TCP localport=${PORT}'
    Pop $0
    ${If} $0 != 0
      !insertmacro Fail "$(FIREWALL_FAILED)"
    ${EndIf}
  ${EndIf}

  ; A silent upgrade starts again what it ended, to the tray as at log-on.
  ${If} ${Silent}
  ${AndIf} $EndedRunning = 1
  ${AndIf} $AllUsers = 0
    Exec '"$INSTDIR\tallowick.exe" --background'
  ${EndIf}
SectionEnd

; An all-users installer runs as administrator: the program starts through Explorer, which
; starts it as the user who is logged on, not elevated.
Function StartProgram
  ${If} $AllUsers = 1
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\tallowick.exe"'
  ${Else}
    Exec '"$INSTDIR\tallowick.exe"'
  ${EndIf}
FunctionEnd

Function StoreRunValue
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '${RUN_COMMAND}'
FunctionEnd

; ---------------------------------------------------------------- uninstaller

Function un.onInit
  StrCpy $AllUsers 0
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    StrCpy $AllUsers 1
    Call un.Elevate
  ${EndIf}
  !insertmacro UseMode
FunctionEnd

Section "Uninstall"
  ClearErrors
  Call un.EndRunningProgram
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "$(STILL_RUNNING)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; Only the files the installer put here: anything else the user keeps in the folder stays,
  ; and so does the folder then.
  ${ForEach} $R1 1 4 + 1
    ${WordFind} "${PROGRAM_FILES}" " " "+$R1" $R2
    Delete "$INSTDIR\$R2"
  ${Next}
  RMDir "$INSTDIR"
  ; The per-user programs folder, when this program was all it held.
  ${If} $AllUsers = 0
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The Run value is this program's only while it starts this very copy.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '${RUN_COMMAND}'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Call un.DropEmptyUninstallParent
  ${If} $AllUsers = 1
    Call un.NetshDeleteRule
  ${EndIf}

  ; The data folder is the user's own, whatever the mode.
  SetShellVarContext current
  StrCpy $1 "$LOCALAPPDATA\${DATA_FOLDER}"
  ${GetParameters} $R0
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(REMOVE_DATA)" /SD IDNO IDYES removeData
    Goto done
  ${EndIf}
removeData:
  RMDir /r "$1"
done:
SectionEnd
