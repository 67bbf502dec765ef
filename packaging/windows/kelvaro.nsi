; SPDX-FileCopyrightText: 2026 Kelvaro developers
; SPDX-License-Identifier: GPL-3.0-or-later
; Kelvaro's Windows installer, built by packaging/windows/package.sh with
;   makensis -DVERSION=x.y.z -DSTAGE=<folder of the files> -DICON=<.ico> -DOUTFILE=<setup.exe>
; For the current user by default, without elevation; /ALLUSERS installs for all users and
; asks for administrator rights itself (a manifest asking for them would prompt every user).

Unicode true
; The program is 64-bit only; a 64-bit installer also sees the real registry and folders.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro"
!define PUBLISHER "Kelvaro developers"

Name "Kelvaro"
OutFile "${OUTFILE}"
BrandingText "Kelvaro ${VERSION}"

; The files installed beside Uninstall.exe; the uninstaller removes exactly these.
!macro KelvaroFiles OP
  !insertmacro ${OP} "kelvaro.exe"
  !insertmacro ${OP} "README.txt"
  !insertmacro ${OP} "LICENSE.txt"
  !insertmacro ${OP} "Qt-LGPL-NOTICE.txt"
  !insertmacro ${OP} "LGPL-3.0.txt"
  !insertmacro ${OP} "GPL-3.0.txt"
  !insertmacro ${OP} "Qt-copyright.txt"
  !insertmacro ${OP} "MinGW-w64-copyright.txt"
!macroend
!macro PutFile NAME
  File "${STAGE}/${NAME}"
!macroend
!macro DelFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used where the system's matches neither.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString NeedAdmin ${LANG_SIMPCHINESE} "为所有用户安装或卸载 Kelvaro 需要管理员权限。"
LangString NeedAdmin ${LANG_ENGLISH} "Installing or removing Kelvaro for all users needs administrator rights."

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
!macro VersionKeys LANG
  VIAddVersionKey /LANG=${LANG} "ProductName" "Kelvaro"
  VIAddVersionKey /LANG=${LANG} "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "CompanyName" "${PUBLISHER}"
  VIAddVersionKey /LANG=${LANG} "LegalCopyright" "${COPYRIGHT}"
  VIAddVersionKey /LANG=${LANG} "FileDescription" "Kelvaro ${VERSION} Setup"
  VIAddVersionKey /LANG=${LANG} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "OriginalFilename" "kelvaro-${VERSION}-setup.exe"
!macroend
!insertmacro VersionKeys ${LANG_SIMPCHINESE}
!insertmacro VersionKeys ${LANG_ENGLISH}

Var AllUsers  ; 1: for all users (HKLM, Program Files), else for the current user

; Runs this program again with administrator rights and the same command line, waits for it
; and quits with its exit code. A no-op when already elevated.
!macro ElevateFunction UN
Function ${UN}Elevate
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    Return
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ELEVATED" $R1
  ${IfNot} ${Errors}  ; started elevated and still no admin: give up rather than loop
    MessageBox MB_ICONSTOP|MB_OK "$(NeedAdmin)" /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  ; NSIS takes /D= and _?= off the command line it shows, so they are passed on afresh.
  !ifdef __UNINSTALL__
    StrCpy $R0 "/ELEVATED $R0 _?=$INSTDIR"
  !else
    StrCpy $R0 "/ELEVATED $R0"
    StrCmp $INSTDIR "" +2
    StrCpy $R0 "$R0 /D=$INSTDIR"
  !endif
  ; SHELLEXECUTEINFOW as laid out on x64 (the System plugin adds no padding itself), with
  ; SEE_MASK_NOCLOSEPROCESS for the process handle.
  System::Call '*(&l4, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w R0, p 0, i 1, i 0, \
    p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r1'
  System::Call 'shell32::ShellExecuteExW(p r1) i .r0'
  System::Call '*$1(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r2)'
  System::Free $1
  ${If} $0 = 0  ; refused at the prompt, or no way to elevate
    MessageBox MB_ICONSTOP|MB_OK "$(NeedAdmin)" /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  System::Call 'kernel32::WaitForSingleObject(p r2, i -1)'
  System::Call 'kernel32::GetExitCodeProcess(p r2, *i .r3)'
  System::Call 'kernel32::CloseHandle(p r2)'
  SetErrorLevel $3
  Quit
FunctionEnd
!macroend
!insertmacro ElevateFunction ""
!insertmacro ElevateFunction "un."

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${If} ${Errors}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${Else}
    StrCpy $AllUsers 1
    Call Elevate
    SetShellVarContext all
  ${EndIf}
  ; /D= wins; else where this mode installed before; else the mode's default folder.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR SHCTX "${UNINST_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} $AllUsers = 1
      StrCpy $INSTDIR "$PROGRAMFILES64\Kelvaro"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Kelvaro"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Kelvaro" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro KelvaroFiles PutFile
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Kelvaro.lnk" "$INSTDIR\kelvaro.exe" "" "$INSTDIR\kelvaro.exe" 0

  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "Kelvaro"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\kelvaro.exe"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  SectionGetSize ${SecMain} $0  ; KiB, as EstimatedSize wants
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; The mode follows from where this uninstaller is: the all-users entry names its folder or not.
Function un.onInit
  ReadRegStr $R0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $R0 != ""
  ${AndIf} $R0 == $INSTDIR
    StrCpy $AllUsers 1
    Call un.Elevate
    SetShellVarContext all
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro KelvaroFiles DelFile
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"  ; only if empty: files of the user's own stay, and so does the folder
  Delete "$SMPROGRAMS\Kelvaro.lnk"
  DeleteRegKey SHCTX "${UNINST_KEY}"
SectionEnd
