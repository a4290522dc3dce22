; The Windows installer: both programs and the plot module for the current user only (no administrator
; rights), a Start-menu entry for the window and an uninstaller that takes everything away again.
; Built by tools/package-windows.sh, which passes VERSION, STAGE (the folder holding the files) and OUTFILE.
; A 64-bit installer for 64-bit programs; it also runs where a Windows (or Wine) has no 32-bit part.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define NAME "Cloudcover"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cloudcover"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\cloudcover"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${STAGE}/../cloudcover.ico"
UninstallIcon "${STAGE}/../cloudcover.ico"
LicenseData "${STAGE}/LICENSE.txt"
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "cloudcover"
VIAddVersionKey "FileDescription" "Cloudcover setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}/cloudcover.exe"
    File "${STAGE}/cloudcover-convert.exe"
    File "${STAGE}/cloudcover-plot.dll"
    File "${STAGE}/README.txt"
    File "${STAGE}/LICENSE.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\cloudcover.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cloudcover.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The cloudcover developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\${NAME}.lnk"
    ; Only the files this installer put there: a user's own files in the folder stay, and so does the folder.
    Delete "$INSTDIR\cloudcover.exe"
    Delete "$INSTDIR\cloudcover-convert.exe"
    Delete "$INSTDIR\cloudcover-plot.dll"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The per-user programs folder, when this installer was what made it and nothing else lives there.
    RMDir "$LOCALAPPDATA\Programs"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
