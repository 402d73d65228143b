; The Windows setup program: installs Varnok for the current user, with no
; administrator rights, into %LOCALAPPDATA%\Programs\Varnok. Built by the
; windows_setup target, which defines VERSION, PRODUCT_VERSION, STAGE (the
; installed tree), FILES and REMOVE (the lists of what it holds), ICON and
; OUTFILE.
; A 64-bit program gets a 64-bit setup (and Wine without 32-bit support runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnok"
!define SETTINGS_KEY "Software\Dravinel\Varnok"

Name "Varnok ${PRODUCT_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Varnok"
InstallDirRegKey HKCU "${SETTINGS_KEY}" "InstallDir"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Varnok"
VIAddVersionKey /LANG=1033 "CompanyName" "Dravinel"
VIAddVersionKey /LANG=1033 "FileDescription" "Varnok setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Dravinel"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\varnok.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Lithuanian"

Section "Varnok"
  SetShellVarContext current
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Varnok.lnk" "$INSTDIR\varnok.exe"
  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"

  ; "Open with" for text files: the program's verb, and its place in the
  ; .txt list. Only the user's own part of the registry is written.
  WriteRegStr HKCU "Software\Classes\Applications\varnok.exe" "FriendlyAppName" "Varnok"
  WriteRegStr HKCU "Software\Classes\Applications\varnok.exe\SupportedTypes" ".txt" ""
  WriteRegStr HKCU "Software\Classes\Applications\varnok.exe\shell\open\command" "" '"$INSTDIR\varnok.exe" "%1"'
  WriteRegStr HKCU "Software\Classes\.txt\OpenWithList\varnok.exe" "" ""

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Varnok"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Dravinel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnok.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; SHCNE_ASSOCCHANGED: Explorer rereads the "Open with" lists.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Removes only what setup put there, so a folder the user chose that held
; other files keeps them. The settings file stays for a later install.
Section "Uninstall"
  SetShellVarContext current
  !include "${REMOVE}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Varnok.lnk"
  DeleteRegKey HKCU "Software\Classes\Applications\varnok.exe"
  DeleteRegKey HKCU "Software\Classes\.txt\OpenWithList\varnok.exe"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${SETTINGS_KEY}" "InstallDir"
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Dravinel"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
