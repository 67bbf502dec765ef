; SPDX-FileCopyrightText: 2026 Kelvaro developers
; SPDX-License-Identifier: GPL-3.0-or-later
; Kelvaro's Windows installer, built by packaging/windows/package.sh with
;   makensis -DVERSION=x.y.z -DSTAGE=<folder of the files> -DICON=<.ico> -DOUTFILE=<setup.exe>
;     -DCOPYRIGHT="Copyright <years> <holder>" -DQT_DEBIAN_VERSION=<Debian version of qt6-base>
; For the current user by default, without elevation; /ALLUSERS installs for all users and
; asks for administrator rights itself (a manifest asking for them would prompt every user).

!ifndef VERSION | STAGE | ICON | OUTFILE | COPYRIGHT | QT_DEBIAN_VERSION
  !error "makensis needs -DVERSION= -DSTAGE= -DICON= -DOUTFILE= -DCOPYRIGHT= -DQT_DEBIAN_VERSION="
!endif

Unicode true
; The program is 64-bit only; a 64-bit installer also sees the real registry and folders.
Target amd64-unicode
SetCompressor /SOLID lzma
; No file times in the installer (the picture's would be its checkout's): the same commit
; gives the same bytes in any clone.
SetDateSave off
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
  !insertmacro ${OP} "MPL-2.0.txt"
  !insertmacro ${OP} "NSIS-copyright.txt"
  !insertmacro ${OP} "public_suffix_list.dat"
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
; The picture beside the welcome and finish pages (rendered by packaging/render-icons.sh).
!define MUI_WELCOMEFINISHPAGE_BITMAP "wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "wizard.bmp"

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
; The GPL asks nothing of someone who only installs and runs the program: the page shows it
; without asking for consent.
!define MUI_PAGE_HEADER_TEXT "$(LicenceTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(LicenceSubtitle)"
!define MUI_LICENSEPAGE_TEXT_TOP "$(LicenceTop)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenceBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/GPL-3.0.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Nothing installed is in use by Windows, so no page asks for a restart.
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunKelvaro
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_UNPAGE_FINISH

; The first language is the one used where the system's matches neither.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString NeedAdmin ${LANG_SIMPCHINESE} "为所有用户安装或卸载 Kelvaro 需要管理员权限。"
LangString NeedAdmin ${LANG_ENGLISH} "Installing or removing Kelvaro for all users needs administrator rights."
LangString WelcomeText ${LANG_SIMPCHINESE} "此程序将把 Kelvaro ${VERSION} 安装到你的计算机上。$\r$\n$\r$\n如果 Kelvaro 正在运行，请先关闭它。$\r$\n$\r$\nKelvaro 是自由软件。${COPYRIGHT}$\r$\n$\r$\n$_CLICK"
LangString WelcomeText ${LANG_ENGLISH} "Setup will install Kelvaro ${VERSION} on your computer.$\r$\n$\r$\nIf Kelvaro is running, close it first.$\r$\n$\r$\nKelvaro is free software. ${COPYRIGHT}$\r$\n$\r$\n$_CLICK"
LangString LicenceTitle ${LANG_SIMPCHINESE} "许可证"
LangString LicenceTitle ${LANG_ENGLISH} "Licence"
LangString LicenceSubtitle ${LANG_SIMPCHINESE} "Kelvaro 按 GNU 通用公共许可证第 3 版或（由你选择）任何更高版本发布。"
LangString LicenceSubtitle ${LANG_ENGLISH} "Kelvaro is published under the GNU General Public License, version 3 or (at your option) any later version."
LangString LicenceTop ${LANG_SIMPCHINESE} "要阅读许可证的其余部分，请按 [PgDn] 键向下翻页。"
LangString LicenceTop ${LANG_ENGLISH} "Press Page Down to see the rest of the licence."
LangString LicenceBottom ${LANG_SIMPCHINESE} "安装和使用 Kelvaro 无需接受此许可证；它准许你在其条件下复制、修改和分发本程序。$_CLICK"
LangString LicenceBottom ${LANG_ENGLISH} "You need not accept this licence to install and use Kelvaro; it permits you to copy, change and share the program on its terms. $_CLICK"
LangString FinishText ${LANG_SIMPCHINESE} "Kelvaro 已安装到你的计算机上。$\r$\n$\r$\nKelvaro 的源代码 kelvaro-${VERSION}-source.tar.gz 与下载文件发布在同一处；程序中 Qt 的对应源代码也在那里：qt6-base_${QT_DEBIAN_VERSION}.dsc 及其 .orig.tar.xz 和 .debian.tar.xz，以及 qt6-base-kelvaro-* 文件（补丁与构建脚本）。"
LangString FinishText ${LANG_ENGLISH} "Kelvaro has been installed on your computer.$\r$\n$\r$\nKelvaro's source, kelvaro-${VERSION}-source.tar.gz, is published beside the downloads, and so is the Corresponding Source of the Qt inside the program: qt6-base_${QT_DEBIAN_VERSION}.dsc with its .orig.tar.xz and .debian.tar.xz, and the qt6-base-kelvaro-* files (the patches and the build script)."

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
Var Elevated  ; 1: started elevated by Elevate on the user's behalf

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
  ${GetOptions} $R0 "/ELEVATED" $R1
  ${If} ${Errors}
    StrCpy $Elevated 0
  ${Else}
    StrCpy $Elevated 1
  ${EndIf}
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

; The finish page's "Run Kelvaro". The program runs with the user's own rights: where the
; installer was elevated for them, Explorer, which runs as the user, starts it.
Function RunKelvaro
  ${If} $Elevated = 1
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\kelvaro.exe"'
  ${Else}
    Exec '"$INSTDIR\kelvaro.exe"'
  ${EndIf}
FunctionEnd

; The finish page's text, which names the published sources, needs more room than the page
; leaves it above the check box: the text grows by half its height, the check box moves down as far.
Function FinishShow
  System::Call '*(i, i, i, i) p .r0'  ; a RECT
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Text, p r0)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r0, i 2)'
  System::Call '*$0(i .r1, i .r2, i .r3, i .r4)'
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Run, p r0)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r0, i 2)'
  System::Call '*$0(i .r5, i .r6)'
  System::Free $0
  IntOp $R1 $4 - $2
  IntOp $R2 $R1 / 2  ; what the text gains
  IntOp $R1 $R1 + $R2
  IntOp $R3 $3 - $1
  IntOp $6 $6 + $R2
  ; SWP_NOZORDER, with SWP_NOMOVE for the text and SWP_NOSIZE for the check box
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Text, p 0, i 0, i 0, i R3, i R1, i 6)'
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Run, p 0, i r5, i r6, i 0, i 0, i 5)'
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
