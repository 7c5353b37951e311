; The Windows installer: the window, the command line, the DLLs and plugins
; they load, a Start-menu entry and an uninstaller. scripts/package-windows
; passes the version and the folder to pack (/DVERSION=... /DDEPLOY=... /DOUTFILE=...).
Target amd64-unicode
!include "MUI2.nsh"

Name "Kassonic ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kassonic"
InstallDirRegKey HKLM "Software\Velmora Technology\Kassonic Setup" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kassonic"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Kassonic"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${DEPLOY}/*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\Kassonic.lnk" "$INSTDIR\kassonic.exe"
  WriteRegStr HKLM "Software\Velmora Technology\Kassonic Setup" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kassonic"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velmora Technology"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the installer put there goes; the user's own settings and journal stay.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Kassonic.lnk"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Velmora Technology\Kassonic Setup"
  DeleteRegKey /ifempty HKLM "Software\Velmora Technology"
SectionEnd
