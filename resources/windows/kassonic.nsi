; The Windows installer: the window, the command line, the DLLs and plugins
; they load, a Start-menu entry and an uninstaller. scripts/package-windows
; passes the version, the folder to pack, the icon and the two file lists it
; made from that folder (/DVERSION=... /DDEPLOY=... /DOUTFILE=... /DICON=...
; /DINSTALL_LIST=... /DUNINSTALL_LIST=...).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "Kassonic ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kassonic"
InstallDirRegKey HKLM "Software\Velmora Technology\Kassonic Setup" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Kassonic"
VIAddVersionKey /LANG=1033 "CompanyName" "Velmora Technology"
VIAddVersionKey /LANG=1033 "FileDescription" "Kassonic setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Velmora Technology"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kassonic"
!define SETTINGS_KEY "HKEY_CURRENT_USER\Software\Velmora Technology\Kassonic"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Only the files this setup installed are removed, and the folder only when nothing else is left in it. Your settings (${SETTINGS_KEY}), service history and logs ($LOCALAPPDATA\Kassonic) are kept."

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A folder that already holds other files (C:\Tools, typed on the directory
; page or given with /D=) gets a Kassonic folder of its own inside, as Browse
; does: the uninstaller must never share a folder with someone else's files.
; A folder with an earlier Kassonic in it is ours to install over.
Function OwnFolder
  loop:
    IfFileExists "$INSTDIR\kassonic.exe" done
    ${DirState} "$INSTDIR" $0
    StrCmp $0 1 0 done
    StrCpy $INSTDIR "$INSTDIR\Kassonic"
    Goto loop
  done:
FunctionEnd

Function .onInit
  Call OwnFolder
FunctionEnd

Function DirectoryLeave
  Call OwnFolder
FunctionEnd

Section "Kassonic"
  SetRegView 64
  !include "${INSTALL_LIST}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\Kassonic.lnk" "$INSTDIR\kassonic.exe" "" "$INSTDIR\kassonic.exe" 0
  WriteRegStr HKLM "Software\Velmora Technology\Kassonic Setup" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kassonic"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velmora Technology"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kassonic.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Exactly what the installer wrote goes, then each folder only when empty;
; whatever else is there stays, the user's settings, history and logs too.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Kassonic.lnk"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  IfFileExists "$INSTDIR\*.*" 0 +2
    DetailPrint "Kept $INSTDIR: it holds files this setup did not install."
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Velmora Technology\Kassonic Setup"
  DeleteRegKey /ifempty HKLM "Software\Velmora Technology"
  SetShellVarContext current
  DetailPrint "Kept your settings (${SETTINGS_KEY}), service history and logs ($LOCALAPPDATA\Kassonic)."
SectionEnd
