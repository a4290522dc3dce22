; The Windows installer: both programs and the plot module for the current user only (no administrator
; rights), a Start-menu entry for the window and an uninstaller that takes everything away again.
; Built by tools/package-windows.sh, which passes VERSION, STAGE (the folder holding the files) and OUTFILE.
; A 64-bit installer for 64-bit programs; it also runs where a Windows (or Wine) has no 32-bit part.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define NAME "Cloudcover"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cloudcover"
; "Open with" for CSV files and zip archives, for this user: the program under Applications (the name
; Explorer lists it by) and a type of its own named in each extension's OpenWithProgids. Neither takes the
; default program of the extension away from whatever has it.
!define CLASSES "Software\Classes"
!define APPLICATION_KEY "${CLASSES}\Applications\cloudcover.exe"
!define PROGID "Cloudcover.SolarExposure"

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
    File "${STAGE}/stations.csv"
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

    WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${NAME}"
    WriteRegStr HKCU "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\cloudcover.exe,0"
    WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\cloudcover.exe" "%1"'
    WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".csv" ""
    WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".zip" ""
    WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "Solar exposure file"
    WriteRegStr HKCU "${CLASSES}\${PROGID}" "FriendlyTypeName" "Solar exposure file"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\cloudcover.exe,0"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open" "FriendlyAppName" "${NAME}"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\cloudcover.exe" "%1"'
    WriteRegStr HKCU "${CLASSES}\.csv\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKCU "${CLASSES}\.zip\OpenWithProgids" "${PROGID}" ""
    ; Explorer reads the new choices at once, not at the next sign-in.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Removes the key $R0 of HKCU when it holds neither a key nor a value, its default included: the
; extensions' keys may hold other programs' entries, and then they stay.
Function un.DeleteKeyIfEmpty
    EnumRegKey $R1 HKCU "$R0" 0
    StrCmp $R1 "" 0 keep
    EnumRegValue $R1 HKCU "$R0" 0
    StrCmp $R1 "" 0 keep
    ClearErrors
    ReadRegStr $R1 HKCU "$R0" ""
    IfErrors 0 keep
    DeleteRegKey HKCU "$R0"
keep:
FunctionEnd

!macro DeleteKeyIfEmpty key
    StrCpy $R0 "${key}"
    Call un.DeleteKeyIfEmpty
!macroend

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\${NAME}.lnk"
    ; Only the files this installer put there: a user's own files in the folder stay, and so does the folder.
    Delete "$INSTDIR\cloudcover.exe"
    Delete "$INSTDIR\cloudcover-convert.exe"
    Delete "$INSTDIR\cloudcover-plot.dll"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\stations.csv"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The per-user programs folder, when this installer was what made it and nothing else lives there.
    RMDir "$LOCALAPPDATA\Programs"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"

    ; What the installer added for "Open with", and only that.
    DeleteRegKey HKCU "${APPLICATION_KEY}"
    DeleteRegKey HKCU "${CLASSES}\${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.csv\OpenWithProgids" "${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.zip\OpenWithProgids" "${PROGID}"
    !insertmacro DeleteKeyIfEmpty "${CLASSES}\.csv\OpenWithProgids"
    !insertmacro DeleteKeyIfEmpty "${CLASSES}\.csv"
    !insertmacro DeleteKeyIfEmpty "${CLASSES}\.zip\OpenWithProgids"
    !insertmacro DeleteKeyIfEmpty "${CLASSES}\.zip"
    !insertmacro DeleteKeyIfEmpty "${CLASSES}\Applications"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
