; The Windows installer: both programs under Program Files, a Start-menu entry, "Open with" for the
; photo types, and an uninstaller that removes all of it and leaves the user's data folder alone.
; makensis is given VERSION, APP, CLI, LICENSES, ICON and OUTFILE with -D, and AVIF when the program
; decodes AVIF.
Unicode true
; Wine and 64-bit Windows run the amd64 stubs; without this NSIS makes a 32-bit installer.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PROGID "Brennwick.Tavimoro.Photo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brennwick.Tavimoro"
!define APP_KEY "Software\Classes\Applications\tavimoro.exe"

Name "Tavimoro"
Caption "Tavimoro ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Tavimoro"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tavimoro"
VIAddVersionKey "CompanyName" "Brennwick LLC"
VIAddVersionKey "FileDescription" "Tavimoro ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "2026 Brennwick LLC"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; One "Open with" registration per extension: the extension lists the program id, the program lists
; the type, and nothing takes the default program away from the user's own choice.
!macro OPEN_WITH EXT
  WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" "${EXT}" ""
!macroend
!macro NO_OPEN_WITH EXT
  DeleteRegValue HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\${EXT}"
!macroend
!macro EVERY_TYPE MACRO
  !insertmacro ${MACRO} ".jpg"
  !insertmacro ${MACRO} ".jpeg"
  !insertmacro ${MACRO} ".png"
  !insertmacro ${MACRO} ".gif"
  !insertmacro ${MACRO} ".webp"
  !insertmacro ${MACRO} ".tif"
  !insertmacro ${MACRO} ".tiff"
  !insertmacro ${MACRO} ".bmp"
  !insertmacro ${MACRO} ".heic"
  !insertmacro ${MACRO} ".heif"
  !ifdef AVIF
    !insertmacro ${MACRO} ".avif"
  !endif
!macroend

Section "Tavimoro"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=tavimoro.exe" "${APP}"
  File "/oname=tavimoro-cli.exe" "${CLI}"
  File "/oname=licenses.txt" "${LICENSES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tavimoro.lnk" "$INSTDIR\tavimoro.exe"

  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Photo"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$\"$INSTDIR\tavimoro.exe$\",0"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" "$\"$INSTDIR\tavimoro.exe$\" $\"%1$\""
  WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "Tavimoro"
  WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" "$\"$INSTDIR\tavimoro.exe$\" $\"%1$\""
  !insertmacro EVERY_TYPE OPEN_WITH

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tavimoro"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Brennwick LLC"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\tavimoro.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The user's settings and log under %APPDATA%\Brennwick\Tavimoro stay.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$INSTDIR\tavimoro.exe"
  Delete "$INSTDIR\tavimoro-cli.exe"
  Delete "$INSTDIR\licenses.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tavimoro.lnk"
  !insertmacro EVERY_TYPE NO_OPEN_WITH
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegKey HKLM "${APP_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
