; SPDX-License-Identifier: GPL-3.0-or-later
; The installer: per user, no administrator rights, in French.
; Built by scripts/windows-build.sh:
;   makensis -DSTAGE=<folder with the exe, readme, licences> -DOUTFILE=<setup.exe> ShuffleBackdrop.nsi

; A 64-bit installer for a 64-bit program: it also runs where Windows (or
; Wine) has no 32-bit side.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef STAGE
  !error "STAGE: the folder holding ShuffleBackdrop.exe, LISEZMOI-README.txt, LICENSE.txt and licences"
!endif
!ifndef OUTFILE
  !define OUTFILE "ShuffleBackdrop-1.3-setup.exe"
!endif

!define PRODUCT "Gestion de fonds d'écran Ombrelune"
!define VERSION "1.3"
!define PUBLISHER "Ombrelune"
!define EXE "ShuffleBackdrop.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ShuffleBackdrop"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; A folder the user can write: the settings file stays next to the program.
InstallDir "$LOCALAPPDATA\Programs\ShuffleBackdrop"
; Over an older copy: the same folder, so its ShuffleBackdrop.ini is kept.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "1.3.0.0"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "GNU GPL 3 ou ultérieure"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${__FILEDIR__}/ShuffleBackdrop.ico"
!define MUI_UNICON "${__FILEDIR__}/ShuffleBackdrop.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "French"

; The program holds this mutex while it runs: its files cannot be replaced.
!macro RefuseWhileRunning
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "ShuffleBackdrop") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} est en cours d'exécution. Quittez-le, puis recommencez." /SD IDOK
    Abort
  ${EndIf}
!macroend

Function .onInit
  !insertmacro RefuseWhileRunning
FunctionEnd

Section "Programme" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; ShuffleBackdrop.ini and ShuffleBackdrop.bmp are the user's: never written here.
  File "${STAGE}\${EXE}"
  File "${STAGE}\LISEZMOI-README.txt"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 SW_SHOWNORMAL "" "${PRODUCT} ${VERSION}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function un.onInit
  !insertmacro RefuseWhileRunning
FunctionEnd

Section "un.Programme" SecUnProgram
  SectionIn RO
  SetShellVarContext current
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\LISEZMOI-README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\licences\*.txt"
  RMDir "$INSTDIR\licences"
  Delete "${SHORTCUT}"
  ; Only this copy's logon start: a portable copy elsewhere keeps its own.
  ReadRegStr $0 HKCU "${RUN_KEY}" "ShuffleBackdrop"
  ${If} $0 == '"$INSTDIR\${EXE}" /WinRun'
    DeleteRegValue HKCU "${RUN_KEY}" "ShuffleBackdrop"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
SectionEnd

; The user's files: off unless ticked, so a silent uninstall keeps them too.
Section /o "un.Réglages et thèmes" SecUnSettings
  Delete "$INSTDIR\ShuffleBackdrop.ini"
  Delete "$INSTDIR\ShuffleBackdrop.bmp"
SectionEnd

Section "-un.Folder"
  ; Removed only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnProgram} "Le programme, son raccourci, son entrée dans la liste des programmes installés et son démarrage avec Windows."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnSettings} "Vos réglages, vos thèmes et l'image convertie (ShuffleBackdrop.ini, ShuffleBackdrop.bmp). Sans cette case, ils restent pour une prochaine installation."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
